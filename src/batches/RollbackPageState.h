#pragma once

#include "batches/ImportBatch.h"
#include "core/ScreenState.h"
#include "interaction/Interaction.h"
#include "service/HttpClient.h"
#include "service/Json.h"
#include "service/ServiceEndpoint.h"
#include "service/TrasvikSession.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <qcorotask.h>
#include <string_view>

// The service's preview of a company cleanup: the phrase to type (`confirmation`) and the
// counts the dialog shows (`counts`, an empty object unless the answer holds an object there).
struct CleanupPreview {
    QString phrase;
    Json counts;

    static CleanupPreview fromJson(const Json &answer);
};

// The deployment administration screen's fields and operations: the list of companies under
// deployment (each through its last batch), and per company the finalize of its deployment
// and the cleanup of its imported data, both confirmed by a typed phrase. The service address
// and token come from the session and cannot be changed here. Widgets render the state and
// forward actions; every change they show is announced by changed().
class RollbackPageState : public ScreenStateOf<RollbackPageState> {
    Q_OBJECT

public:
    enum class ListStatus { Loading, Failed, Ready };

    // Create with std::make_shared: operations keep the state alive while they run.
    RollbackPageState(Interaction &interaction, HttpClient &http, TrasvikSession session);

    // The read-only URL field and the "Conectado: " line.
    const QString &urlText() const { return m_url; }
    const QString &userName() const { return m_userName; }
    // The URL field trimmed, with one trailing "/" removed.
    QString normalizedBaseUrl() const;
    // Content type and X-Trasvik-Token with the trimmed token (left out when empty).
    HttpHeaders headers() const;

    // The newest load of the list. listGeneration() changes with every new load.
    ListStatus listStatus() const { return m_listStatus; }
    const QList<ImportBatch> &batches() const { return m_batches; }
    // The failed load's display text, shown unchanged ("Exception: ...").
    const QString &listError() const { return m_listError; }
    std::uint64_t listGeneration() const { return m_listGeneration; }

    // A finalize or a cleanup is under way: "Atualizar" and every tile's buttons are off.
    bool busy() const { return m_busy; }
    bool canRefresh() const { return !m_busy; }
    // A tile's "Finalizar" and "Limpar empresa".
    bool canActOn(const ImportBatch &batch) const;

    // GET the list; the batches that pass the filter, in the order the service sent them.
    QCoro::Task<QList<ImportBatch>> loadBatches();
    // Starts a new load that replaces the shown one; returns when it has ended.
    QCoro::Task<> reloadBatches();

    // The finalize action of a tile: the typed-phrase dialog, then finalizeCompanyImport.
    QCoro::Task<> confirmCompanyFinalize(ImportBatch batch);
    QCoro::Task<> finalizeCompanyImport(ImportBatch batch, QString phrase);
    // The cleanup action of a tile: the service's preview, the typed-phrase dialog with its
    // counts, then cleanupCompanyImport.
    QCoro::Task<> confirmCompanyCleanup(ImportBatch batch);
    QCoro::Task<> cleanupCompanyImport(ImportBatch batch, QString phrase);
    // The modal error dialog of a failed action; returns when it is closed.
    QCoro::Task<> showImportActionError(QString title, std::exception_ptr failure);

    // "FINALIZAR IMPLANTACAO <companyId> <companyDocument>"
    static QString finalizePhrase(const ImportBatch &batch);
    // The count under key in a preview's counts, or "apagados junto com as vendas".
    static QString countText(const Json &counts, std::string_view key);
    static PhraseDialog finalizeDialog(const ImportBatch &batch);
    static PhraseDialog cleanupDialog(const ImportBatch &batch, const QString &phrase,
                                      const Json &counts);

private:
    void setBusy(bool busy);
    // POSTs body to path under /api/base-import/; throws the call's failure (fallback when the
    // service gives none).
    QCoro::Task<ApiAnswer> post(const char *path, Json body, const char *fallback);
    ServiceEndpoint endpoint() const;

    const QString m_url;
    const QString m_token;
    const QString m_userName;

    ListStatus m_listStatus = ListStatus::Loading;
    QList<ImportBatch> m_batches;
    QString m_listError;
    std::uint64_t m_listGeneration = 0;
    bool m_busy = false;
};
