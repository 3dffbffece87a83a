/*
 * Runs the import screen's operations as coroutines that suspend on dialogs, file work and HTTP
 * requests, then write their outcome into the shared fields. A chosen workbook goes through
 * readWorkbook to takeReading, which installs its rows; validate sends these and stores the
 * verdict, importRows goes on only if that verdict allows it, and rollback reverts a batch by its
 * number. The screen may close or another workbook may arrive during a suspension, so results are
 * written only after a check of m_shown and, where rows matter, of m_readGeneration or the
 * identity of m_rows. Service requests go through guarded, which ties them to m_busy.
 */
#include "spreadsheet_import/SpreadsheetImportPageState.h"

#include "core/StartFolder.h"
#include "interaction/Interaction.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/JsonValues.h"
#include "spreadsheet_import/SpreadsheetPayload.h"
#include "spreadsheet_import/SpreadsheetTemplate.h"
#include "spreadsheet_import/SpreadsheetVerdict.h"

#include <QDir>
#include <utility>

namespace {

constexpr const char *validatePath = "/api/base-import/spreadsheet/validate";
constexpr const char *importPath = "/api/base-import/spreadsheet/import";
constexpr const char *rollbackPath = "/api/base-import/spreadsheet/rollback";
// Serves both as the phrase the dialog asks for and as the `confirmation` value of the request.
// The dialog's field label spells it out separately, so the two texts have to change together.
constexpr const char *rollbackPhrase = "EXCLUIR PLANILHA";

// Built outside the coroutines: g++ 12 rejects braced lists of literals inside them.
FileFilter excelFilter() {
    return {QStringLiteral("Excel"), {QStringLiteral("xlsx")}};
}

PhraseDialog rollbackDialog() {
    PhraseDialog dialog;
    dialog.title = QStringLiteral("Reverter lote de planilha");
    dialog.lines = {QStringLiteral("Isso exclui somente os registros criados por esse lote de "
                                   "planilha e vinculados pelo lastro da importacao.")};
    dialog.fieldLabel = QStringLiteral("Digite EXCLUIR PLANILHA");
    dialog.phrase = QString::fromLatin1(rollbackPhrase);
    dialog.cancelText = QStringLiteral("Cancelar");
    dialog.acceptText = QStringLiteral("Reverter");
    dialog.keepOpenOnMismatch = false;
    return dialog;
}

} // namespace

// m_statusText is built from m_userName, so m_userName must stay declared before it in the class:
// members are initialised in declaration order. m_rows starts as an empty table, not null, because
// rows() and canValidate() dereference it unchecked.
SpreadsheetImportPageState::SpreadsheetImportPageState(Interaction &interaction, HttpClient &http,
                                                       TrasvikSession session)
    : ScreenStateOf(interaction, http)
    , m_urlText(std::move(session.serviceUrl))
    , m_token(std::move(session.token))
    , m_userName(std::move(session.userName))
    , m_rows(std::make_shared<const SpreadsheetRows>())
    , m_statusText(QStringLiteral("Conectado: ") + m_userName +
                   QStringLiteral(". Informe a empresa e selecione uma planilha.")) {}

// The last rows leave by the same way as replaced ones, so that freeing a large sheet does not
// hold up the event loop.
SpreadsheetImportPageState::~SpreadsheetImportPageState() {
    releaseOffLoop(std::move(m_rows));
}

void SpreadsheetImportPageState::setSelectedType(SpreadsheetType type) {
    // Choosing the current kind again keeps the rows and their verdict.
    if (type == m_selectedType)
        return;
    m_selectedType = type;
    replaceRows(std::make_shared<const SpreadsheetRows>());
    m_fileLabel.clear();
    m_accepted = false;
    setValidation(std::nullopt);
    Q_EMIT changed();
}

void SpreadsheetImportPageState::setAccepted(bool accepted) {
    // A widget that writes back the value it was just given causes no further render.
    if (accepted == m_accepted)
        return;
    m_accepted = accepted;
    Q_EMIT changed();
}

QString SpreadsheetImportPageState::connectedLine() const {
    return QStringLiteral("Conectado: ") + m_userName;
}

QString SpreadsheetImportPageState::batchIdLabel() const {
    if (!m_lastBatchId)
        return QStringLiteral("ID do lote");
    return QStringLiteral("ID do lote (ultimo: %1)").arg(*m_lastBatchId);
}

// Built anew on each call, so an edit of the URL field applies from the next request on.
ServiceEndpoint SpreadsheetImportPageState::endpoint() const {
    return {m_http, ServiceEndpoint::Convention::Bearer, m_urlText, m_token};
}

HttpHeaders SpreadsheetImportPageState::headers() const {
    return endpoint().headers();
}

QString SpreadsheetImportPageState::baseUrl() const {
    return endpoint().baseUrl();
}

// The three request coroutines call this first; its exception then reaches showFailure through
// guarded, and nothing is sent.
void SpreadsheetImportPageState::requireToken() const {
    if (m_token.isEmpty())
        throw Failure::program(QStringLiteral("Faca login na retaguarda antes."));
}

Json SpreadsheetImportPageState::payload() const {
    return spreadsheetPayload(m_companyDocument, m_selectedType, *m_rows);
}

QCoro::Task<> SpreadsheetImportPageState::pickSpreadsheet() {
    // The coroutine itself holds only a raw `this`; this reference in its frame keeps the members
    // valid after each co_await, even if the page has let go of the state.
    auto self = shared_from_this();
    const QString initialFolder = dialogStartFolder();
    const std::optional<QString> picked =
        co_await m_interaction.pickOpenFile(initialFolder, excelFilter());
    if (!picked || !m_shown)
        co_return;
    co_await readWorkbook(*picked);
}

QCoro::Task<bool> SpreadsheetImportPageState::readWorkbook(QString path) {
    auto self = shared_from_this();
    // Reading does not make the screen busy: a second file may be chosen meanwhile, and then
    // only the newest reading counts.
    const std::uint64_t generation = ++m_readGeneration;
    std::optional<WorkbookStamp> stamp;
    std::shared_ptr<const SpreadsheetRows> rows;
    std::exception_ptr error;
    try {
        // Taken first: a save during the reading shows as a change later.
        stamp = co_await workbookStamp(path);
        rows = co_await readSpreadsheet(path);
    } catch (...) {
        // Kept instead of shown here, so that the check below comes first: the failure of a
        // reading that a newer one has replaced stays silent.
        error = std::current_exception();
    }
    // If file A takes generation 1 and file B then takes 2, A finds 1 != 2 when it ends and is
    // dropped, whichever finishes first.
    if (!m_shown || generation != m_readGeneration)
        co_return false;
    if (error) {
        showFailure(error);
        Q_EMIT changed();
        co_return false;
    }
    takeReading(path, std::move(rows), stamp);
    co_return true;
}

QCoro::Task<bool> SpreadsheetImportPageState::rereadIfSaved(QString then) {
    auto self = shared_from_this();
    // True tells the caller to go on with the rows it has; without a stamp there is nothing to
    // compare the file with.
    if (!m_readStamp)
        co_return true;
    const QString path = m_readPath;
    // Copied, not incremented: looking at the stamp is no reading, but a reading begun during the
    // wait makes this check outdated.
    const std::uint64_t generation = m_readGeneration;
    const WorkbookStamp now = co_await workbookStamp(path);
    if (!m_shown || generation != m_readGeneration)
        co_return false;
    if (now == *m_readStamp)
        co_return true;
    if (!co_await readWorkbook(path))
        co_return false;
    notifyShown(QStringLiteral("A planilha foi alterada depois da leitura e foi lida de novo.") +
                then);
    co_return true;
}

void SpreadsheetImportPageState::takeReading(const QString &path,
                                             std::shared_ptr<const SpreadsheetRows> rows,
                                             std::optional<WorkbookStamp> stamp) {
    // Comes before the status line, which counts the rows through m_rows.
    replaceRows(std::move(rows));
    m_readPath = path;
    m_readStamp = std::move(stamp);
    m_fileLabel = QDir::toNativeSeparators(path);
    m_accepted = false;
    setValidation(std::nullopt);
    m_statusText =
        QString::number(m_rows->size()) + QStringLiteral(" linhas lidas. Clique em Validar.");
    Q_EMIT changed();
    // Their cells arrive empty: only a spreadsheet program calculates them.
    if (const std::size_t formulas = m_rows->uncalculatedFormulas())
        notifyShown(QStringLiteral("%1 celula(s) com formula sem valor calculado. Abra e salve a "
                                   "planilha em um programa de planilhas antes de importar.")
                        .arg(formulas));
}

QCoro::Task<> SpreadsheetImportPageState::downloadTemplate() {
    auto self = shared_from_this();
    // Copied before the dialog opens, so the suggested name and the template written stay of one
    // kind even if the selection changes meanwhile.
    const SpreadsheetType type = m_selectedType;
    const QString initialFolder = dialogStartFolder();
    const std::optional<QString> picked = co_await m_interaction.pickSaveFile(
        initialFolder, SpreadsheetTemplate::suggestedFileName(type), excelFilter());
    if (!picked || !m_shown)
        co_return;
    const QString path = QDir::toNativeSeparators(*picked);
    // This operation does not go through guarded: it leaves m_busy alone and has to catch and show
    // its own failure.
    std::exception_ptr error;
    try {
        co_await saveSpreadsheetTemplate(type, path);
    } catch (...) {
        error = std::current_exception();
    }
    if (!m_shown)
        co_return;
    if (error)
        showFailure(error);
    else
        m_statusText = QStringLiteral("Modelo salvo em ") + path;
    Q_EMIT changed();
}

QCoro::Task<> SpreadsheetImportPageState::validate() {
    auto self = shared_from_this();
    // Asked again after the reread, which suspends: another request may have started by then, or
    // the saved file may have no rows left.
    if (!canValidate())
        co_return;
    // The person fixed the file in a spreadsheet program: the rows sent are the saved ones.
    if (!co_await rereadIfSaved(QString()) || !canValidate())
        co_return;
    std::function<QCoro::Task<>()> action = [this] { return validateRequest(); };
    co_await guarded(std::move(action));
}

QCoro::Task<> SpreadsheetImportPageState::importRows() {
    auto self = shared_from_this();
    if (m_busy)
        co_return;
    // The validation shown is about the rows read before: the new ones are validated first.
    const std::shared_ptr<const SpreadsheetRows> validated = m_rows;
    // A successful reread also returns true, so the pointers are compared to notice new rows and
    // stop before the import. `validated` keeps the old table alive, so a new one cannot reuse its
    // address and pass for it.
    if (!co_await rereadIfSaved(QStringLiteral(" Clique em Validar.")) || m_rows != validated ||
        m_busy)
        co_return;
    // Stands in for an absent verdict, which then meets the same refusal as one without
    // `can_import`. It is static so that the reference below binds to a lasting object.
    static const Json none = Json::object();
    const Json &validation = m_validation ? *m_validation : none;
    if (!jsonIsTrueAt(validation, "can_import")) {
        notifyShown(QStringLiteral("Corrija os erros antes de importar."));
        co_return;
    }
    // Tested after `can_import`: ticking the acceptance cannot override a verdict that forbids the
    // import.
    if (jsonIsTrueAt(validation, "requires_acceptance") && !m_accepted) {
        notifyShown(QStringLiteral("Confirme os ajustes genericos antes de importar."));
        co_return;
    }
    std::function<QCoro::Task<>()> action = [this] { return importRequest(); };
    co_await guarded(std::move(action));
}

QCoro::Task<> SpreadsheetImportPageState::rollback() {
    auto self = shared_from_this();
    if (m_busy)
        co_return;
    bool isNumber = false;
    // " 42 " gives 42. Empty text, "12a" or a number too large for 64 bits clears isNumber, while
    // "0" and "-3" parse and are refused by the lower bound.
    const std::int64_t batchId = m_batchIdText.trimmed().toLongLong(&isNumber);
    if (!isNumber || batchId < 1) {
        notifyShown(QStringLiteral("Informe o ID do lote."));
        co_return;
    }
    const bool confirmed = co_await m_interaction.confirmPhrase(rollbackDialog());
    // The dialog suspends, so another request may have begun. The number was parsed before it
    // opened, so later edits of the field do not change which batch is reverted.
    if (!confirmed || !m_shown || m_busy)
        co_return;
    std::function<QCoro::Task<>()> action = [this, batchId] { return rollbackRequest(batchId); };
    co_await guarded(std::move(action));
}

// Not a coroutine itself: it passes m_busy and the failure handler to the base class. Both lambdas
// use a raw `this`, which relies on the `self` its callers hold.
QCoro::Task<> SpreadsheetImportPageState::guarded(std::function<QCoro::Task<>()> action) {
    return ScreenState::guarded(m_busy, std::move(action),
                                [this](std::exception_ptr error) { showFailure(error); });
}

QCoro::Task<> SpreadsheetImportPageState::validateRequest() {
    requireToken();
    // Not held here: rows replaced meanwhile are freed off the event loop, not by this frame.
    const std::weak_ptr<const SpreadsheetRows> sent = m_rows;
    const std::optional<std::size_t> sample = co_await findTemplateSample(m_rows, m_selectedType);
    // Of the rows looked at: a workbook read meanwhile has other rows (and no verdict here).
    const std::size_t sampleRow = sample && sent.lock() == m_rows ? m_rows->sheetRow(*sample) : 0;
    // std::nullopt leaves `accepted` out of the body; only the import sends it.
    const QByteArray body =
        co_await spreadsheetRequestBody(m_companyDocument, m_selectedType, m_rows, std::nullopt);
    ApiAnswer answer = co_await endpoint().post(QLatin1String(validatePath), body,
                                                QStringLiteral("Validacao falhou."));
    // A workbook read meanwhile replaced the rows: this verdict is about rows no longer shown.
    if (!m_shown || sent.lock() != m_rows)
        co_return;
    // Taken before the payload is moved into setValidation; afterwards answer.payload no longer
    // holds the verdict.
    const QString status = verdictStatusText(answer.payload);
    // An acceptance given for an earlier verdict does not carry over to this one.
    m_accepted = false;
    setValidation(std::move(answer.payload));
    m_statusText = status;
    // The service takes the sample for a real product or customer.
    if (sampleRow > 0)
        notifyShown(QStringLiteral("A linha %1 e o exemplo do modelo; apague-a antes de importar.")
                        .arg(sampleRow));
}

QCoro::Task<> SpreadsheetImportPageState::importRequest() {
    requireToken();
    const QByteArray body =
        co_await spreadsheetRequestBody(m_companyDocument, m_selectedType, m_rows, m_accepted);
    const ApiAnswer answer = co_await endpoint().post(QLatin1String(importPath), body,
                                                      QStringLiteral("Importacao falhou."));
    const std::int64_t batchId = importedSheetBatchId(answer.payload);
    if (!m_shown)
        co_return;
    m_lastBatchId = batchId;
    // Fills the rollback field, so the batch just created can be reverted without typing its
    // number.
    m_batchIdText = QString::number(batchId);
    m_statusText = QStringLiteral("Importacao concluida. Lote %1 criado.").arg(batchId);
}

QCoro::Task<> SpreadsheetImportPageState::rollbackRequest(std::int64_t batchId) {
    requireToken();
    Json request = Json::object();
    request["batch_id"] = batchId;
    // Sends the constant, not what was typed; rollback gets here only after confirmPhrase returned
    // true.
    request["confirmation"] = rollbackPhrase;
    co_await endpoint().post(QLatin1String(rollbackPath), std::move(request),
                             QStringLiteral("Rollback falhou."));
    if (!m_shown)
        co_return;
    m_statusText = QStringLiteral("Lote %1 revertido.").arg(batchId);
}

// Does not emit changed(); readWorkbook and downloadTemplate do so after calling it.
void SpreadsheetImportPageState::showFailure(const std::exception_ptr &error) {
    m_statusText = guardedError(displayTextOf(error));
    notifyShown(m_statusText);
}

void SpreadsheetImportPageState::replaceRows(std::shared_ptr<const SpreadsheetRows> rows) {
    // The new rows are in place before the old ones are handed over, so m_rows is not left null in
    // between. A worker still using the old table keeps it alive through its own reference.
    releaseOffLoop(std::exchange(m_rows, std::move(rows)));
}

void SpreadsheetImportPageState::setValidation(std::optional<Json> validation) {
    m_validation = std::move(validation);
    // Counts every call, even one that clears an empty verdict or stores an equal one; a view
    // compares serials, not contents.
    ++m_validationSerial;
}
