#include "nfe_import/NfeImportPageState.h"

#include "interaction/Interaction.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/JsonValues.h"

#include <cmath>

namespace {

// A count of the scan's `counts` object as text; 0 when absent.
QString countText(const Json &counts, const char *key) {
    // A null value counts as absent too. The tests have to come before the access, because [] with
    // a missing key is undefined on a const object.
    if (!counts.is_object() || !counts.contains(key) || counts[key].is_null())
        return QStringLiteral("0");
    return jsonText(counts[key]);
}

// Built outside the coroutines: g++ 12 mishandles braced temporaries inside them.
PhraseDialog phraseDialog(const QString &title, const QString &phrase) {
    PhraseDialog dialog;
    dialog.title = title;
    dialog.fieldLabel = QStringLiteral("Digite ") + phrase;
    dialog.phrase = phrase;
    dialog.cancelText = QStringLiteral("Cancelar");
    dialog.acceptText = QStringLiteral("Confirmar");
    dialog.keepOpenOnMismatch = false;
    return dialog;
}

Json scanBody(const QString &document) {
    Json body = Json::object();
    // Only surrounding whitespace is removed; punctuation typed inside the number is sent along.
    body["company_document"] = document.trimmed().toStdString();
    return body;
}

Json importBody(const QString &document, bool products, bool participants) {
    Json body = scanBody(document);
    body["products"] = products;
    body["participants"] = participants;
    return body;
}

Json batchBody(std::int64_t batchId, const QString &phrase) {
    Json body = Json::object();
    body["batch_id"] = batchId;
    body["confirmation"] = phrase.toStdString();
    return body;
}

} // namespace

NfeImportPageState::NfeImportPageState(Interaction &interaction, HttpClient &http,
                                       TrasvikSession session)
    : ScreenStateOf(interaction, http)
    , m_url(std::move(session.serviceUrl))
    , m_token(std::move(session.token))
    , m_connectedLabel(QStringLiteral("Conectado: ") + session.userName)
    , m_statusText(QStringLiteral("Informe o CNPJ/CPF e confira os dados da NF-e.")) {}

void NfeImportPageState::setImportProducts(bool on) {
    if (on == m_importProducts)
        return;
    m_importProducts = on;
    Q_EMIT changed();
}

void NfeImportPageState::setImportParticipants(bool on) {
    if (on == m_importParticipants)
        return;
    m_importParticipants = on;
    Q_EMIT changed();
}

QString NfeImportPageState::batchFieldLabel() const {
    if (!m_lastBatchId)
        return QStringLiteral("ID do lote");
    return QStringLiteral("ID do lote (ultimo: %1)").arg(*m_lastBatchId);
}

ServiceEndpoint NfeImportPageState::endpoint() const {
    return {m_http, ServiceEndpoint::Convention::Bearer, m_url, m_token};
}

QString NfeImportPageState::baseUrl() const {
    return endpoint().baseUrl();
}

HttpHeaders NfeImportPageState::headers() const {
    return endpoint().headers();
}

QString NfeImportPageState::scanStatusText(const Json &scan) {
    // The conditional produces a temporary, a copy of the counts or null, and binding it to the
    // reference keeps it alive to the end of the function.
    const Json &counts = scan.is_object() && scan.contains("counts") ? scan["counts"] : Json();
    return QStringLiteral("Encontrado: %1 produtos e %2 participantes. Ja existem: %3 produtos e "
                          "%4 participantes.")
        .arg(countText(counts, "products"), countText(counts, "participants"),
             countText(counts, "existing_products"), countText(counts, "existing_participants"));
}

QCoro::Task<> NfeImportPageState::scanSource() {
    // The caller may drop the task and the page may go away, so the coroutine keeps its own owner
    // across the await.
    auto self = shared_from_this();
    if (!canScan())
        co_return;
    std::function<QCoro::Task<>()> request = [self] { return self->scanRequest(); };
    co_await guarded(std::move(request));
}

QCoro::Task<> NfeImportPageState::import() {
    auto self = shared_from_this();
    if (!canImport())
        co_return;
    if (!m_importProducts && !m_importParticipants) {
        notifyShown(QStringLiteral("Escolha produtos, participantes ou ambos."));
        co_return;
    }
    std::function<QCoro::Task<>()> request = [self] { return self->importRequest(); };
    co_await guarded(std::move(request));
}

QCoro::Task<> NfeImportPageState::finalize() {
    return batchAction(QStringLiteral("FINALIZAR NFE"), QString::fromLatin1(finalizePath),
                       QStringLiteral("Finalizar lote NF-e"), false);
}

QCoro::Task<> NfeImportPageState::rollback() {
    return batchAction(QStringLiteral("EXCLUIR NFE"), QString::fromLatin1(rollbackPath),
                       QStringLiteral("Reverter lote NF-e"));
}

QCoro::Task<> NfeImportPageState::batchAction(QString phrase, QString path, QString title,
                                              bool confirmationField) {
    auto self = shared_from_this();
    if (!canChangeBatch())
        co_return;
    bool isNumber = false;
    const std::int64_t batchId = m_batchIdText.trimmed().toLongLong(&isNumber);
    if (!isNumber || batchId < 1) {
        notifyShown(QStringLiteral("Informe o ID do lote."));
        co_return;
    }
    if (confirmationField) {
        const bool confirmed = co_await m_interaction.confirmPhrase(phraseDialog(title, phrase));
        // The dialog is modal, but the screen may have closed meanwhile.
        if (!confirmed || !m_shown || !canChangeBatch())
            co_return;
    }
    const QString done = path == QLatin1String(finalizePath) ? QStringLiteral("finalizado")
                                                             : QStringLiteral("revertido");
    std::function<QCoro::Task<>()> request = [self, batchId, phrase, path, done] {
        return self->batchRequest(batchId, phrase, path, done);
    };
    co_await guarded(std::move(request));
}

QCoro::Task<> NfeImportPageState::guarded(std::function<QCoro::Task<>()> request) {
    return ScreenState::guarded(m_busy, std::move(request), [this](std::exception_ptr error) {
        m_statusText = guardedError(displayTextOf(error));
        m_interaction.notify(m_statusText);
    });
}

void NfeImportPageState::ensureLoggedIn() const {
    if (m_token.isEmpty())
        throw Failure::program(QStringLiteral("Faca login na retaguarda antes."));
}

QCoro::Task<> NfeImportPageState::scanRequest() {
    ensureLoggedIn();
    m_scanResult.reset();
    m_statusText = QStringLiteral("Conferindo origem NF-e, produtos e participantes...");
    Q_EMIT changed();
    ApiAnswer answer =
        co_await endpoint().post(QString::fromLatin1(scanPath), scanBody(m_companyDocument),
                                 QStringLiteral("Nao foi possivel conferir."));
    if (!m_shown)
        co_return;
    m_statusText = scanStatusText(answer.payload);
    m_scanResult = std::move(answer.payload);
    // guarded() announces the change when it clears busy.
}

QCoro::Task<> NfeImportPageState::importRequest() {
    ensureLoggedIn();
    const ApiAnswer answer = co_await endpoint().post(
        QString::fromLatin1(importPath),
        importBody(m_companyDocument, m_importProducts, m_importParticipants),
        QStringLiteral("Importacao falhou."));
    const std::optional<std::int64_t> batchId = createdBatchNumber(answer.payload);
    if (!batchId)
        throw Failure::program(QStringLiteral("A API nao retornou o numero do lote criado."));
    if (!m_shown)
        co_return;
    m_lastBatchId = *batchId;
    m_batchIdText = QString::number(*batchId);
    m_statusText = QStringLiteral("Importacao concluida. Lote %1 criado.").arg(*batchId);
}

QCoro::Task<> NfeImportPageState::batchRequest(std::int64_t batchId, QString phrase, QString path,
                                               QString done) {
    ensureLoggedIn();
    co_await endpoint().post(path, batchBody(batchId, phrase), QStringLiteral("Acao falhou."));
    if (!m_shown)
        co_return;
    m_statusText = QStringLiteral("Lote %1 %2.").arg(batchId).arg(done);
}
