#pragma once

#include "backoffice_import/RetaguardaPreview.h"
#include "service/Json.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <qcorotask.h>

// The dialog "Conferir empresas do CADEMP" without widgets: the working state of each company
// of the legacy base (document field, confirmation, document change, issuer), the choice of the
// main company, the events a person causes and the texts the dialog shows. The dialog renders
// it on every changed() and forwards events to it. Rebuilt from the reading each time the
// dialog opens, so nothing of a cancelled dialog is kept.
class RetaguardaCompanyDialogModel
    : public QObject,
      public std::enable_shared_from_this<RetaguardaCompanyDialogModel> {
    Q_OBJECT

public:
    // Looks an issuer up by document: the answer's `emitente` object, or throws with the text
    // to show.
    using Lookup = std::function<QCoro::Task<Json>(QString document)>;
    // Shows a failure of "Buscar" (already cleaned) in a transient notification.
    using Notify = std::function<void(const QString &text)>;

    // The working state of one company, kept per `legacy_id`.
    struct Working {
        QString document;
        bool confirmed = false;
        bool documentChanged = false;
        Json issuer = Json::object();
    };

    // Create with std::make_shared: a lookup keeps the model alive until it answers.
    RetaguardaCompanyDialogModel(QList<RetaguardaCompanyCandidate> candidates,
                                 QString principalChoice, Lookup lookup, Notify notify);

    static QString title() { return QStringLiteral("Conferir empresas do CADEMP"); }

    const QList<RetaguardaCompanyCandidate> &candidates() const { return m_candidates; }
    int count() const { return int(m_candidates.size()); }
    const Working &working(int index) const;

    // Main company: the drop-down shows only with more than one company.
    bool showsPrincipalChoice() const { return m_candidates.size() > 1; }
    const QString &principalChoice() const { return m_principal; }
    void choosePrincipal(const QString &legacyId);
    // "legacy_id - name" of a company (its drop-down item and its card's bold line).
    QString companyTitle(int index) const;

    // Texts and rules of one company's card.
    QString originalDocumentLine(int index) const; // empty when the base has no document
    QString documentLabel(int index) const;
    bool documentReadOnly(int index) const;
    QString statusLine(int index) const;

    // Events of one company's card.
    void editDocument(int index, const QString &text);
    void setDocumentChanged(int index, bool ticked);
    // "Buscar": looks the trimmed document up; on success the issuer is held and the company
    // confirmed, on failure the cleaned text is notified (unless the dialog has closed).
    QCoro::Task<> search(int index);

    // "Confirmar empresas": a main company chosen and every company confirmed.
    bool canConfirm() const;
    // One `company_resolution` entry per company, in the reading's order.
    Json resolution() const;

    // The dialog sets this off when it closes; late lookups then show nothing.
    bool isOpen() const { return m_open; }
    void setOpen(bool open) { m_open = open; }

Q_SIGNALS:
    void changed();

private:
    Working &workingAt(int index);
    bool valid(int index) const { return index >= 0 && index < count(); }

    QList<RetaguardaCompanyCandidate> m_candidates;
    std::map<QString, Working> m_working;
    QString m_principal;
    Lookup m_lookup;
    Notify m_notify;
    bool m_open = true;
};
