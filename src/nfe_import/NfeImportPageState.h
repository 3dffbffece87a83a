#pragma once

#include "core/ScreenState.h"
#include "service/HttpClient.h"
#include "service/Json.h"
#include "service/ServiceEndpoint.h"
#include "service/TrasvikSession.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

class Interaction;

// The NF-e import screen's fields and operations: the service address, the company document,
// the two import choices, the scan of the accountant's data, the import as a batch and the
// finalize or rollback of a batch. Widgets render it and forward actions; every change the
// screen shows is announced by changed().
class NfeImportPageState : public ScreenStateOf<NfeImportPageState> {
    Q_OBJECT

public:
    // Paths of the four requests under the base URL.
    static constexpr const char *scanPath = "/api/base-import/contador-nfe/scan";
    static constexpr const char *importPath = "/api/base-import/contador-nfe/import";
    static constexpr const char *finalizePath = "/api/base-import/contador-nfe/finalize";
    static constexpr const char *rollbackPath = "/api/base-import/contador-nfe/rollback";

    // URL, token and user name come from the session. Create with std::make_shared:
    // operations keep the state alive while they run.
    NfeImportPageState(Interaction &interaction, HttpClient &http, TrasvikSession session);

    // The three text fields as typed. Setting them does not emit changed() (the field already
    // shows what was typed); an import writes the batch field and announces it.
    const QString &url() const { return m_url; }
    void setUrl(const QString &text) { m_url = text; }
    const QString &companyDocument() const { return m_companyDocument; }
    void setCompanyDocument(const QString &text) { m_companyDocument = text; }
    const QString &batchIdText() const { return m_batchIdText; }
    void setBatchIdText(const QString &text) { m_batchIdText = text; }

    const QString &token() const { return m_token; }
    const QString &connectedLabel() const { return m_connectedLabel; }
    const QString &statusText() const { return m_statusText; }
    bool busy() const { return m_busy; }

    // The two chips; setting one emits changed().
    bool importProducts() const { return m_importProducts; }
    void setImportProducts(bool on);
    bool importParticipants() const { return m_importParticipants; }
    void setImportParticipants(bool on);

    // The whole answer of the last successful scan; cleared when a scan starts.
    const std::optional<Json> &scanResult() const { return m_scanResult; }
    std::optional<std::int64_t> lastBatchId() const { return m_lastBatchId; }

    // What the widgets show, derived from the fields above.
    bool canScan() const { return !m_busy; }
    bool canImport() const { return !m_busy && m_scanResult.has_value(); }
    bool canChangeBatch() const { return !m_busy; } // "Reverter" and "Finalizar"
    bool chipsEnabled() const { return !m_busy; }
    QString batchFieldLabel() const; // "ID do lote" or "ID do lote (ultimo: 12)"

    // Request conventions of this screen: every trailing "/" removed (the default base URL
    // when nothing is left), and the bearer header set with the token as stored.
    QString baseUrl() const;
    HttpHeaders headers() const;

    // Operations, started by "Conferir", "Importar", "Finalizar" and "Reverter". Each returns
    // once its work is done; failures end in the status line and a notification.
    QCoro::Task<> scanSource();
    QCoro::Task<> import();
    QCoro::Task<> finalize();
    QCoro::Task<> rollback();
    // The common body of finalize and rollback: checks the batch field, asks for the phrase
    // when confirmationField is true, then posts the batch and the phrase to path.
    QCoro::Task<> batchAction(QString phrase, QString path, QString title,
                              bool confirmationField = true);

    // The status line after a successful scan, each count 0 when absent.
    static QString scanStatusText(const Json &scan);

private:
    // Runs one request with busy set; a failure becomes the status line and a notification.
    QCoro::Task<> guarded(std::function<QCoro::Task<>()> request);
    void ensureLoggedIn() const;
    ServiceEndpoint endpoint() const;

    QCoro::Task<> scanRequest();
    QCoro::Task<> importRequest();
    QCoro::Task<> batchRequest(std::int64_t batchId, QString phrase, QString path, QString done);

    QString m_url;
    QString m_companyDocument;
    QString m_batchIdText;
    QString m_token;
    QString m_connectedLabel;
    QString m_statusText;
    bool m_busy = false;
    bool m_importProducts = true;
    bool m_importParticipants = true;
    std::optional<Json> m_scanResult;
    std::optional<std::int64_t> m_lastBatchId;
};
