/*
 * Loads the batch list and runs the finalize and cleanup of a company as coroutines that keep the
 * state alive through `self`. The actions share m_busy, which lets one request run at a time, and
 * look at m_shown after a wait before showing anything. List loads do not use m_busy; they are
 * numbered, and only the newest may store its result. Finalize builds its phrase here, while
 * cleanup first asks the service for the phrase and the counts. A successful action starts a new
 * load if the screen is still shown.
 */
#include "batches/RollbackPageState.h"

#include "progress/ProgressObservable.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/JsonValues.h"

namespace {

const QString unnamedCompany = QStringLiteral("Empresa nao informada");

// The part common to the finalize, preview and cleanup requests. The two run requests add
// `confirmation` to it; the preview goes out without one.
Json companyBody(const ImportBatch &batch) {
    Json body = Json::object();
    body["company_id"] = batch.companyId;
    body["company_document"] = batch.companyDocument.toStdString();
    return body;
}

// The first lines of both confirmation dialogs.
QStringList companyLines(const ImportBatch &batch) {
    return {batch.companyName.isEmpty() ? unnamedCompany : batch.companyName,
            QStringLiteral("Empresa ID: ") + QString::number(batch.companyId),
            QStringLiteral("CNPJ: ") + batch.companyDocument};
}

// The single step is filled in before the dialog opens, and the cleanup publishes no further
// steps.
std::shared_ptr<ProgressObservable> cleanupProgress() {
    ImportProgress first;
    first.step = 1;
    first.totalSteps = 1;
    first.title = QStringLiteral("Limpando empresa");
    first.message = QStringLiteral("Apagando dados da empresa em implantacao...");
    return std::make_shared<ProgressObservable>(
        std::make_shared<const ImportProgress>(std::move(first)));
}

} // namespace

RollbackPageState::RollbackPageState(Interaction &interaction, HttpClient &http,
                                     TrasvikSession session)
    : ScreenStateOf(interaction, http)
    , m_url(std::move(session.serviceUrl))
    , m_token(std::move(session.token))
    , m_userName(std::move(session.userName)) {}

ServiceEndpoint RollbackPageState::endpoint() const {
    return {m_http, ServiceEndpoint::Convention::TokenHeader, m_url, m_token};
}

QString RollbackPageState::normalizedBaseUrl() const {
    return endpoint().baseUrl();
}

HttpHeaders RollbackPageState::headers() const {
    return endpoint().headers();
}

// m_busy belongs to the whole screen, so an action on one company switches off the buttons of all
// the others as well.
bool RollbackPageState::canActOn(const ImportBatch &batch) const {
    return !m_busy && batch.importSessionStatus == u"implantacao";
}

QCoro::Task<QList<ImportBatch>> RollbackPageState::loadBatches() {
    auto self = shared_from_this();
    const ApiAnswer answer = co_await endpoint().get(QStringLiteral("/api/base-import/batches"),
                                                     QStringLiteral("Falha ao listar lotes"));

    co_return listedBatches(answer.payload);
}

// The number taken here tells this load whether it is still the newest. If load 1 is waiting when
// load 2 starts, load 1 comes back with 1 against 2 and leaves without touching the list, whether
// it succeeded or failed.
QCoro::Task<> RollbackPageState::reloadBatches() {
    auto self = shared_from_this();
    const std::uint64_t generation = ++m_listGeneration;
    m_listStatus = ListStatus::Loading;
    // The old rows and error go before the signal, so a render during the load cannot pair the
    // loading state with stale data.
    m_batches.clear();
    m_listError.clear();
    Q_EMIT changed();

    QList<ImportBatch> loaded;
    QString error;
    bool failed = false;
    try {
        loaded = co_await loadBatches();
    } catch (...) {
        failed = true;
        error = displayTextOf(std::current_exception());
    }
    // A newer load replaced this one, or the screen is gone: nothing to show.
    if (generation != m_listGeneration || !m_shown)
        co_return;
    if (failed) {
        m_listStatus = ListStatus::Failed;
        m_listError = error;
    } else {
        m_listStatus = ListStatus::Ready;
        m_batches = std::move(loaded);
    }
    Q_EMIT changed();
}

// The batch is taken by value because the coroutine outlives the call, and a reload may replace
// the list during the dialog.
QCoro::Task<> RollbackPageState::confirmCompanyFinalize(ImportBatch batch) {
    auto self = shared_from_this();
    if (!canActOn(batch))
        co_return;
    // finalizeDialog derives its phrase from the same function, so the phrase the person is asked
    // for is the one sent as confirmation.
    const QString phrase = finalizePhrase(batch);
    const bool accepted = co_await m_interaction.confirmPhrase(finalizeDialog(batch));
    // The screen may have been left while the dialog was open; then nothing is sent, even after an
    // acceptance.
    if (!accepted || !m_shown)
        co_return;
    co_await finalizeCompanyImport(std::move(batch), phrase);
}

QCoro::Task<> RollbackPageState::finalizeCompanyImport(ImportBatch batch, QString phrase) {
    auto self = shared_from_this();
    if (m_busy) // one action at a time, whoever asks
        co_return;
    // No wait lies between the check and this line, so a second call cannot slip in between them.
    setBusy(true);
    // C++ does not allow co_await inside a catch block, so the exception is kept and its dialog
    // opens after the try.
    std::exception_ptr failure;
    try {
        Json body = companyBody(batch);
        body["confirmation"] = phrase.toStdString();
        co_await post("company-finalize", std::move(body), "Falha ao finalizar implantacao");
        if (m_shown) {
            m_interaction.notify(QStringLiteral("Implantacao finalizada."));
            // Not awaited, so the busy flag is released below while the list may still be loading.
            reloadBatches(); // runs on; the list shows its loading state
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The busy flag stays on until the error dialog is closed, which keeps the buttons off behind
    // it.
    if (failure && m_shown)
        co_await showImportActionError(QStringLiteral("Nao foi possivel finalizar"), failure);
    if (m_shown)
        setBusy(false);
}

// Makes two separate busy periods, one for the preview and one for the cleanup itself, with the
// dialog between them.
QCoro::Task<> RollbackPageState::confirmCompanyCleanup(ImportBatch batch) {
    auto self = shared_from_this();
    if (!canActOn(batch))
        co_return;
    setBusy(true);
    ApiAnswer preview;
    std::exception_ptr failure;
    try {
        Json body = companyBody(batch);
        preview = co_await post("company-cleanup/preview", std::move(body),
                                "Falha ao preparar limpeza da empresa");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!m_shown)
        co_return;
    // This must come before the dialog: cleanupCompanyImport returns at once while m_busy is set,
    // so a flag held until then would turn an accepted cleanup into nothing.
    setBusy(false);
    if (failure) {
        co_await showImportActionError(QStringLiteral("Nao foi possivel preparar"), failure);
        co_return;
    }

    const CleanupPreview reading = CleanupPreview::fromJson(preview.payload);
    // The phrase comes from the service's preview and goes back unchanged as the confirmation. The
    // counts are only displayed.
    const bool accepted =
        co_await m_interaction.confirmPhrase(cleanupDialog(batch, reading.phrase, reading.counts));
    if (!accepted || !m_shown)
        co_return;
    co_await cleanupCompanyImport(std::move(batch), reading.phrase);
}

// The progress dialog spans the request and is closed before the notice or the error dialog
// appears.
QCoro::Task<> RollbackPageState::cleanupCompanyImport(ImportBatch batch, QString phrase) {
    auto self = shared_from_this();
    if (m_busy) // one action at a time, whoever asks
        co_return;
    setBusy(true);
    std::shared_ptr<ProgressObservable> progress = cleanupProgress();
    std::unique_ptr<ProgressDialogHandle> dialog = m_interaction.openProgress(progress);
    std::exception_ptr failure;
    try {
        Json body = companyBody(batch);
        body["confirmation"] = phrase.toStdString();
        co_await post("company-cleanup/run", std::move(body), "Falha ao limpar empresa");
        if (m_shown) {
            dialog->close();
            m_interaction.notify(QStringLiteral("Empresa limpa."));
            reloadBatches(); // runs on; the list shows its loading state
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_shown) {
        dialog->close(); // always before the error dialog opens
        co_await showImportActionError(QStringLiteral("Nao foi possivel limpar"), failure);
    }
    // Success and failure both pass here. If the screen was left during the request, neither
    // branch above closed the dialog, so the close below is the one that does.
    progress.reset();
    dialog->close(); // closing an already closed dialog does nothing
    dialog.reset();
    if (m_shown)
        setBusy(false);
}

// Action errors go through cleanError first, while a failed load keeps the text of displayTextOf
// as it is.
QCoro::Task<> RollbackPageState::showImportActionError(QString title, std::exception_ptr failure) {
    const QString text = cleanError(displayTextOf(failure));
    co_await m_interaction.showMessage(title, text);
}

CleanupPreview CleanupPreview::fromJson(const Json &answer) {
    CleanupPreview preview{jsonTextAt(answer, "confirmation"), Json::object()};
    // With `counts` missing or of another type the empty object stays, and countText then gives
    // its fallback for every key.
    if (const auto found = answer.find("counts"); found != answer.end() && found->is_object())
        preview.counts = *found;
    return preview;
}

// Company 42 with document "123" gives "FINALIZAR IMPLANTACAO 42 123".
QString RollbackPageState::finalizePhrase(const ImportBatch &batch) {
    return QStringLiteral("FINALIZAR IMPLANTACAO ") + QString::number(batch.companyId) +
           QLatin1Char(' ') + batch.companyDocument;
}

QString RollbackPageState::countText(const Json &counts, std::string_view key) {
    // Anything but an object is treated as if the key were absent. With {"sales": 10, "products":
    // null} the sales line shows the 10 and the products line the fallback; a count of 0 is a
    // value and does not fall back.
    const auto found = counts.is_object() ? counts.find(key) : counts.end();
    if (found == counts.end() || found->is_null())
        return QStringLiteral("apagados junto com as vendas");
    return jsonText(*found);
}

PhraseDialog RollbackPageState::finalizeDialog(const ImportBatch &batch) {
    const QString phrase = finalizePhrase(batch);
    PhraseDialog dialog;
    dialog.title = QStringLiteral("Finalizar implantacao");
    dialog.lines = companyLines(batch);
    dialog.lines << QStringLiteral("Depois de finalizar, esta empresa nao podera mais ser limpa "
                                   "ou importada novamente pelo trasvik.");
    dialog.fieldLabel = QStringLiteral("Digite exatamente: ") + phrase;
    dialog.phrase = phrase;
    dialog.cancelText = QStringLiteral("Cancelar");
    dialog.acceptText = QStringLiteral("Finalizar");
    dialog.keepOpenOnMismatch = false;
    return dialog;
}

PhraseDialog RollbackPageState::cleanupDialog(const ImportBatch &batch, const QString &phrase,
                                              const Json &counts) {
    PhraseDialog dialog;
    dialog.title = QStringLiteral("Limpar empresa em implantacao");
    dialog.lines = companyLines(batch);
    dialog.lines << QStringLiteral("Vendas: ") + countText(counts, "sales")
                 << QStringLiteral("Itens de venda: ") + countText(counts, "sale_items")
                 << QStringLiteral("Pagamentos: ") + countText(counts, "sale_payments")
                 << QStringLiteral("Movimentos de estoque: ") + countText(counts, "stock_movements")
                 << QStringLiteral("Produtos: ") + countText(counts, "products")
                 << QStringLiteral("Isso apaga os dados importados somente desta empresa e mantem "
                                   "a empresa/matriz-filial para nova importacao.");
    // The label and the phrase handed to the dialog come from one string, so they cannot differ.
    dialog.fieldLabel = QStringLiteral("Digite exatamente: ") + phrase;
    dialog.phrase = phrase;
    dialog.cancelText = QStringLiteral("Cancelar");
    dialog.acceptText = QStringLiteral("Limpar empresa");
    dialog.keepOpenOnMismatch = false;
    return dialog;
}

void RollbackPageState::setBusy(bool busy) {
    // Setting the same value again emits nothing and so causes no extra render.
    if (busy == m_busy)
        return;
    // The flag is set before the signal because the page reads busy() and canActOn() while
    // handling it.
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<ApiAnswer> RollbackPageState::post(const char *path, Json body, const char *fallback) {
    // The path is given without a leading slash: "company-cleanup/run" becomes
    // "/api/base-import/company-cleanup/run". Path and fallback are read as Latin-1.
    return endpoint().post(QStringLiteral("/api/base-import/") + QLatin1String(path),
                           std::move(body), QString::fromLatin1(fallback));
}
