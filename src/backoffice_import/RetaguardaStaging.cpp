/*
 * Runs one staging batch as a coroutine: it starts the batch, then resets, loads, validates,
 * processes and completes it through requests to the service. The steps share the batch number set
 * by the start step, the progress object behind the dialog and the report, so their order is
 * fixed. Loading and processing go page by page, with a cursor that the answers move forward,
 * while status polls keep the dialog moving during a long page. The free functions at the top hold
 * the arithmetic and the reading of answers, and touch neither screen nor network. A vanished
 * screen ends the run through ScreenGone; other failures become the closing dialog and an
 * interrupted report.
 */
#include "backoffice_import/RetaguardaStaging.h"

#include "backoffice_import/RetaguardaImportPageState.h"
#include "backoffice_import/RetaguardaRequests.h"
#include "interaction/Interaction.h"
#include "progress/ProgressObservable.h"
#include "report/ImportReport.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/JsonValues.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <exception>
#include <limits>
#include <qcorotimer.h>

using namespace retaguarda_staging;

namespace {

// Matches the step numbers 1 to 6 that run() publishes; a step added there has to be counted here
// too.
constexpr int totalSteps = 6;

// Raised before a request once the screen is gone: the run ends without showing anything.
struct ScreenGone {};

// Narrows a 64-bit count to the int the progress object holds, pinning it at the ends: 3000000000
// becomes INT_MAX instead of wrapping to a negative number. An unknown count stays unknown rather
// than turning into 0.
std::optional<int> asCount(std::optional<std::int64_t> value) {
    if (!value)
        return std::nullopt;
    return int(std::clamp<std::int64_t>(*value, INT_MIN, INT_MAX));
}

// Only these tables are long enough for the service to report how far a page has come.
bool tableIsPolled(const QString &table) {
    return table == u"mprod" || table == u"mcaixa" || table == u"titulo";
}

} // namespace

// The limits are tested before adding because signed overflow is undefined behaviour. With b = 10
// and a = max - 5, a is greater than max - 10, so the result is max; max - b itself cannot
// overflow since b is positive there.
std::int64_t addedRecords(std::int64_t a, std::int64_t b) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    if (b > 0 && a > max - b)
        return max;
    if (b < 0 && a < min - b)
        return min;
    return a + b;
}

std::int64_t retaguardaTableRecords(const RetaguardaTableSummary &table) {
    return addedRecords(table.active_count, table.deleted_count);
}

std::int64_t retaguardaStagingTotal(const RetaguardaPreview &reading) {
    std::int64_t sum = 0;
    for (const RetaguardaTableSummary &table : reading.tables)
        sum = addedRecords(sum, retaguardaTableRecords(table));
    // An empty reading sums to 0; the floor of 1 keeps the dialog's total above zero.
    return std::max<std::int64_t>(sum, 1);
}

std::int64_t retaguardaMovementProductTotal(const RetaguardaPreview &reading) {
    const std::int64_t count = retaguardaCount(
        reading, {QStringLiteral("Movimentos de produto"), QStringLiteral("Mov. produtos")});
    return std::max<std::int64_t>(count, 1);
}

std::int64_t retaguardaProcessingTotal(ImportProfile profile, const RetaguardaPreview &reading) {
    // Without movements the cursor ends where the movement range would begin, so the process loop
    // stops at 40000. With 30000 product movements the end is 70000.
    if (profile == ImportProfile::withoutMovements)
        return movementOffset;
    return addedRecords(movementOffset, retaguardaMovementProductTotal(reading));
}

std::optional<std::int64_t> retaguardaProcessingRecord(std::int64_t offset,
                                                       std::int64_t movements) {
    if (offset < movementOffset)
        return std::nullopt;
    // With 30000 movements, offset 50000 gives record 10000 and offset 90000 is held at 30000. The
    // inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    return std::clamp<std::int64_t>(offset - movementOffset, 0,
                                    std::max<std::int64_t>(movements, 0));
}

QString retaguardaInternalStageText(std::int64_t offset) {
    // Each bound belongs to the next range: 9999 is still the tax stage, 10000 already the groups.
    // The last text covers 40000 and up, the same point as movementOffset, so the two have to
    // change together.
    if (offset < 10000)
        return QStringLiteral("Etapa interna: perfis fiscais e tributacao.");
    if (offset < 20000)
        return QStringLiteral("Etapa interna: grupos e subgrupos.");
    if (offset < 30000)
        return QStringLiteral("Etapa interna: clientes, fornecedores, vendedores e operadores.");
    if (offset < 40000)
        return QStringLiteral("Etapa interna: produtos.");
    return QStringLiteral("Etapa interna: vendas, estoque, titulos e baixas do financeiro.");
}

RetaguardaStartedBatch retaguardaStartedBatch(const Json &payload) {
    // The same member is read twice: as a number for the later requests, and as text for the
    // messages shown at the end.
    return {jsonWholeNumberAt(payload, "batch_id"), jsonTextAt(payload, "batch_id")};
}

RetaguardaPageStep retaguardaPageStep(const Json &payload, std::int64_t offset,
                                      std::int64_t pageSize, std::int64_t end) {
    const Json progress = objectAt(payload, "progress");
    // An answer without a usable next_offset moves the cursor on by a whole page. A table of 12000
    // records then goes 0, 5000, 10000, 15000, and the last value passes the end and finishes it.
    // A missing progress object reads as empty and takes the same path.
    const std::int64_t next =
        givenWholeNumber(progress, "next_offset").value_or(addedRecords(offset, pageSize));
    return {next, jsonIsTrueAt(progress, "done") || next >= end};
}

RetaguardaProcessLine retaguardaProcessPageLine(const Json &payload, std::int64_t next,
                                                bool movementStage, std::int64_t movements) {
    const Json progress = objectAt(payload, "progress");
    RetaguardaProcessLine line;
    const auto message = progress.find("message");
    // A message that is present but null counts as missing, so the stage text stands in for it.
    line.message = message != progress.end() && !message->is_null()
                       ? jsonText(*message)
                       : retaguardaInternalStageText(next);
    // The service's own count wins. The fallback is used only for a page that began in the
    // movement range; a page that started at 0 and ended at 50000 shows no count unless the answer
    // gives one.
    line.current = givenWholeNumber(progress, "current_record");
    if (!line.current && movementStage)
        line.current = retaguardaProcessingRecord(next, movements);
    line.records = givenWholeNumber(progress, "total_records");
    if (!line.records && movementStage)
        line.records = movements;
    return line;
}

RetaguardaProcessLine retaguardaProcessPollLine(const Json &payload, std::int64_t movements) {
    const Json progress = objectAt(payload, "progress");
    const auto current = givenWholeNumber(progress, "current_record");
    const auto records = givenWholeNumber(progress, "total_records");
    // Both counts must come from the service; the movements default is not enough to announce the
    // finish. 500 of 500 switches to the finishing text without numbers, while 0 of 0 does not,
    // because the total must be at least 1.
    if (current && records && *records >= 1 && *current >= *records)
        return {QStringLiteral("Finalizando movimentos: conferindo vendas, pagamentos, estoque, "
                               "titulos e baixas..."),
                std::nullopt, std::nullopt, true};
    const auto message = progress.find("message");
    const QString text =
        message != progress.end() && !message->is_null()
            ? jsonText(*message)
            : QStringLiteral("Processando vendas, itens, pagamentos e movimentos em SQL.");
    return {text, current, records ? *records : movements, false};
}

std::int64_t retaguardaStagedRecords(const Json &payload) {
    return givenWholeNumber(objectAt(payload, "status"), "loaded").value_or(0);
}

// One batch. Holds the screen state and the reading alive until it ends.
class RetaguardaStagingRun {
public:
    // The fields are initialised in declaration order, so m_state and m_profile must stay declared
    // ahead of what is computed from them. They are read through m_state because the parameter has
    // already been moved from.
    RetaguardaStagingRun(std::shared_ptr<RetaguardaImportPageState> state,
                         std::shared_ptr<const RetaguardaPreview> reading)
        : m_state(std::move(state))
        , m_reading(std::move(reading))
        , m_profile(m_state->importProfile())
        , m_stockQuantity(m_profile == ImportProfile::withoutMovements &&
                          m_state->importStockQuantity()) {}

    QCoro::Task<> run();

private:
    QCoro::Task<> startBatch();
    QCoro::Task<> resetRetaguardaStaging();
    QCoro::Task<> loadRetaguardaStaging();
    QCoro::Task<> validateRetaguardaStaging();
    QCoro::Task<> processRetaguardaStaging();
    QCoro::Task<> completeRetaguardaStaging();
    QCoro::Task<ApiAnswer> waitRetaguardaStagingTable(QCoro::Task<ApiAnswer> page,
                                                      const RetaguardaTableSummary &table,
                                                      std::int64_t doneBefore, std::int64_t total);
    QCoro::Task<ApiAnswer> waitRetaguardaProcessing(QCoro::Task<ApiAnswer> page,
                                                    std::int64_t movements, std::int64_t offset);
    QCoro::Task<> pollTable(const RetaguardaTableSummary &table, std::int64_t doneBefore,
                            std::int64_t total);
    QCoro::Task<> pollProcessing(std::int64_t movements);

    // Starts a request of the batch; refuses to once the screen is gone.
    QCoro::Task<ApiAnswer> post(const char *path, Json body);
    Json batchBody() const;
    void checkBatch() const;
    bool shown() const { return m_state->isShown(); }
    void publish(int step, const QString &title, const QString &message,
                 std::optional<std::int64_t> current = std::nullopt,
                 std::optional<std::int64_t> total = std::nullopt, bool finishing = false);
    void closeDialog();
    void beginReport();
    // Hands the report of a batch that ended to the screen; failureText when it failed.
    void keepReport(const QString *failureText);

    std::shared_ptr<RetaguardaImportPageState> m_state;
    std::shared_ptr<const RetaguardaPreview> m_reading;
    // Profile and stock choice are fixed when the run is built, so start, validate and process
    // send the same values even if the screen's choice changes meanwhile.
    const ImportProfile m_profile;
    // True only without movements; under withMovements the screen's stock option is ignored.
    const bool m_stockQuantity;
    // Shared with the open dialog, which shows what publish() assigns. Once it is reset, publish()
    // does nothing.
    std::shared_ptr<ProgressObservable> m_progress;
    std::unique_ptr<ProgressDialogHandle> m_dialog;
    // 0 until the start answer is read; checkBatch() refuses the later steps while it is below 1.
    std::int64_t m_batchId = 0;
    QString m_rawBatchId; // as the service sent it, for the final texts
    // Created by beginReport() before the first request, since post() counts on it without a null
    // check. On success or a shown failure it is handed to the screen.
    std::shared_ptr<ImportReport> m_report;
};

QCoro::Task<> runRetaguardaStaging(std::shared_ptr<RetaguardaImportPageState> state,
                                   std::shared_ptr<const RetaguardaPreview> reading) {
    // The run lives in this coroutine's frame, so its shared pointers hold until the last step has
    // ended, even if the caller drops its own.
    RetaguardaStagingRun run(std::move(state), std::move(reading));
    co_await run.run();
}

QCoro::Task<> RetaguardaStagingRun::run() {
    // Leaves before the starting flag is set, so there is nothing to undo on this path.
    if (!shown() || !m_reading)
        co_return;
    RetaguardaImportPageState &state = *m_state;
    Interaction &interaction = state.interaction();
    state.setStarting(true);

    const QString preparingTitle = QStringLiteral("Preparando staging");
    const QString preparingMessage =
        QStringLiteral("Criando lote e reservando area importar_retaguarda...");
    ImportProgress first;
    first.step = 1;
    first.totalSteps = totalSteps;
    first.title = preparingTitle;
    first.message = preparingMessage;
    m_progress = std::make_shared<ProgressObservable>(
        std::make_shared<const ImportProgress>(std::move(first)));
    m_dialog = interaction.openProgress(m_progress);
    // Has to come before the first publish() and post(): one opens the report's stages, the other
    // counts requests in it.
    beginReport();

    std::exception_ptr failure;
    bool completed = false;
    try {
        // Shows the same text as the dialog opened with, but this call also opens the first stage
        // of the report.
        publish(1, preparingTitle, preparingMessage);
        co_await startBatch();

        publish(2, QStringLiteral("Limpando staging"),
                QStringLiteral("Removendo dados temporarios de tentativas anteriores..."), 0, 1);
        co_await resetRetaguardaStaging();

        publish(3, QStringLiteral("Carregando staging"),
                QStringLiteral("Copiando DBFs para importar_retaguarda..."), 0,
                retaguardaStagingTotal(*m_reading));
        co_await loadRetaguardaStaging();

        publish(4, QStringLiteral("Validando staging"),
                QStringLiteral("Conferindo chaves legadas, documentos e vinculos..."));
        co_await validateRetaguardaStaging();

        publish(5, QStringLiteral("Processando base mae"),
                QStringLiteral("Aplicando cadastros, estoque e movimentos a partir da staging..."),
                0, retaguardaProcessingTotal(m_profile, *m_reading));
        co_await processRetaguardaStaging();

        publish(6, QStringLiteral("Finalizando lote"),
                QStringLiteral("Gravando resumo, mapas de rollback e status final..."));
        co_await completeRetaguardaStaging();
        // If the screen went away during the last request, the batch did complete but the run ends
        // silently: no message, and no report offered.
        completed = shown();
    } catch (const ScreenGone &) {
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch handler, and the
        // failure dialog has to be awaited. ScreenGone is caught above and leaves this null, which
        // is how the code below tells a vanished screen from a real failure.
        failure = std::current_exception();
    }

    if (completed) {
        // The progress dialog is closed before the message opens, so the two modal windows do not
        // overlap.
        closeDialog();
        keepReport(nullptr);
        const QString text =
            QStringLiteral("Lote #") + m_rawBatchId +
            (m_profile == ImportProfile::withMovements
                 ? QStringLiteral(" carregado em importar_retaguarda e processado com movimentos.")
                 : QStringLiteral(
                       " carregado em importar_retaguarda e processado sem movimentos."));
        co_await interaction.showMessage(QStringLiteral("Fase concluida"), text);
        // Asked again because the screen may have gone while the message was open.
        if (shown())
            interaction.notify(QStringLiteral("Lote de retaguarda #") + m_rawBatchId +
                               QStringLiteral(" concluido via staging."));
    } else if (failure && shown()) {
        closeDialog();
        const QString text = cleanRetaguardaError(displayTextOf(failure));
        keepReport(&text);
        co_await interaction.showMessage(QStringLiteral("Nao foi possivel iniciar"), text);
    }

    // Reached by every outcome after the dialog was opened. closeDialog() does nothing the second
    // time, so the branches above may already have closed it; for a vanished screen this is the
    // only close.
    m_progress.reset();
    closeDialog();
    if (shown()) {
        state.setStarting(false);
    }
}

QCoro::Task<> RetaguardaStagingRun::startBatch() {
    const RetaguardaImportPageState &state = *m_state;
    const bool movements = m_profile == ImportProfile::withMovements;
    Json body = Json::object();
    body["source_dir"] = m_reading->source_dir.toStdString();
    body["source_hash"] = m_reading->source_hash.toStdString();
    body["import_profile"] = importProfileWireText(m_profile).toStdString();
    body["import_stock_quantity"] = m_stockQuantity;
    body["movement_confirmation"] = movements ? "NYCNLOUF FPWTXQDJEL" : "";
    body["principal_legacy_id"] = state.principalLegacyId().value_or(QString()).toStdString();
    body["company_resolution"] = state.companyResolution();
    QCoro::Task<ApiAnswer> request = post("staging/start", std::move(body));
    const ApiAnswer answer = co_await request;
    answer.require(QStringLiteral("Falha ao iniciar lote"));
    // The answer may arrive after the screen has gone; nothing of it is then kept and run() ends
    // quietly.
    if (!shown())
        throw ScreenGone{};
    const RetaguardaStartedBatch batch = retaguardaStartedBatch(answer.payload);
    m_rawBatchId = batch.text;
    m_batchId = batch.id;
    // A number below 1 is left out of the report. It does not fail here: checkBatch() at the start
    // of the reset step raises the error.
    if (m_batchId > 0)
        m_report->batchId = m_batchId;
}

QCoro::Task<> RetaguardaStagingRun::resetRetaguardaStaging() {
    checkBatch();
    Json body = batchBody();
    body["source_dir"] = m_reading->source_dir.toStdString();
    QCoro::Task<ApiAnswer> request = post("staging/reset", std::move(body));
    const ApiAnswer answer = co_await request;
    answer.require(QStringLiteral("Falha ao preparar staging"));
}

QCoro::Task<> RetaguardaStagingRun::loadRetaguardaStaging() {
    checkBatch();
    const std::int64_t total = retaguardaStagingTotal(*m_reading);
    std::int64_t doneBefore = 0; // records of the tables already loaded
    // The total spans all tables, and doneBefore moves the bar past those already finished. After
    // a table of 12000 records, the next one at offset 5000 is shown as 17000.
    for (const RetaguardaTableSummary &table : m_reading->tables) {
        if (!table.found)
            continue; // its records stay in the total
        const std::int64_t records = retaguardaTableRecords(table);
        std::int64_t offset = 0;
        // An empty table sends no request, yet is still entered in the report as finished with 0
        // records.
        bool done = records <= 0;
        if (done)
            m_report->countTablePage(table.table, table.label, records, 0, true, 0);
        while (!done) {
            publish(3, QStringLiteral("Carregando ") + table.label,
                    QStringLiteral("Copiando registros para importar_retaguarda..."),
                    addedRecords(doneBefore, offset), total);
            Json body = batchBody();
            body["source_dir"] = m_reading->source_dir.toStdString();
            body["table"] = table.table.toStdString();
            body["label"] = table.label.toStdString();
            body["offset"] = offset;
            body["limit"] = tablePageSize;
            // Deleted records are asked for because the end of the cursor, records, counts active
            // and deleted together.
            body["include_deleted"] = true;
            body["max_seconds"] = tableMaxSeconds;
            // The page request is under way while waitRetaguardaStagingTable() polls beside it: a
            // QCoro task starts when it is created, not when it is awaited.
            QCoro::Task<ApiAnswer> page = post("staging/table", std::move(body));
            QCoro::Task<ApiAnswer> waited =
                waitRetaguardaStagingTable(std::move(page), table, doneBefore, total);
            const ApiAnswer answer = co_await waited;
            answer.require(QStringLiteral("Falha ao carregar ") + table.label);
            // Read only after require() has let the answer through, so a failed page does not move
            // the cursor.
            const RetaguardaPageStep step =
                retaguardaPageStep(answer.payload, offset, tablePageSize, records);
            done = step.done;
            // The service's loaded count is preferred. Without it the cursor's advance is used,
            // cut at the table's size: from offset 10000 to 15000 in a table of 12000 records,
            // 2000 are counted. The max keeps the upper bound from dropping below the lower one
            // when offset is already past the table.
            m_report->countTablePage(
                table.table, table.label, records,
                givenWholeNumber(objectAt(answer.payload, "progress"), "loaded")
                    .value_or(std::clamp(step.next, offset, std::max(offset, records)) - offset),
                done);
            offset = step.next;
        }
        doneBefore = addedRecords(doneBefore, records);
        publish(3, QStringLiteral("Carregando staging"),
                table.label + QStringLiteral(" carregado em importar_retaguarda."),
                std::min(total, doneBefore), total);
    }
}

QCoro::Task<> RetaguardaStagingRun::validateRetaguardaStaging() {
    checkBatch();
    Json body = batchBody();
    body["source_dir"] = m_reading->source_dir.toStdString();
    body["import_profile"] = importProfileWireText(m_profile).toStdString();
    QCoro::Task<ApiAnswer> request = post("staging/validate", std::move(body));
    const ApiAnswer answer = co_await request;
    answer.require(QStringLiteral("Falha ao validar staging"));
}

QCoro::Task<> RetaguardaStagingRun::processRetaguardaStaging() {
    checkBatch();
    // total ends the cursor and includes the 40000 offsets before the movements; movements is the
    // plain count shown to the user. Mixing them up would end the loop early or show an inflated
    // total.
    const std::int64_t total = retaguardaProcessingTotal(m_profile, *m_reading);
    const std::int64_t movements = retaguardaMovementProductTotal(*m_reading);
    const QString title = QStringLiteral("Processando Retaguarda");
    std::int64_t offset = 0;
    bool done = false;
    while (!done) {
        // Taken from where the page starts and kept for its closing line too, although the cursor
        // has moved on by then.
        const bool movementStage = offset >= movementOffset;
        publish(5, title, retaguardaInternalStageText(offset),
                retaguardaProcessingRecord(offset, movements),
                movementStage ? std::optional<std::int64_t>(movements) : std::nullopt);

        Json body = batchBody();
        body["source_dir"] = m_reading->source_dir.toStdString();
        body["import_profile"] = importProfileWireText(m_profile).toStdString();
        body["import_stock_quantity"] = m_stockQuantity;
        body["offset"] = offset;
        body["limit"] = processPageSize;
        body["max_seconds"] = processMaxSeconds;
        QCoro::Task<ApiAnswer> page = post("staging/process", std::move(body));
        QCoro::Task<ApiAnswer> waited =
            waitRetaguardaProcessing(std::move(page), movements, offset);
        const ApiAnswer answer = co_await waited;
        answer.require(QStringLiteral("Falha ao processar staging"));

        const RetaguardaPageStep step =
            retaguardaPageStep(answer.payload, offset, processPageSize, total);
        done = step.done;
        const RetaguardaProcessLine line =
            retaguardaProcessPageLine(answer.payload, step.next, movementStage, movements);
        publish(5, title, line.message, line.current, line.records);
        // Overwritten by each page, not summed, since current_record is a position within the
        // movements. After the loop the last value is counted once, or 0 when no position was
        // known.
        m_report->processedRecords = line.current;
        m_report->processTotal = line.records;
        offset = step.next;
    }
    m_report->countProcessed(m_report->processedRecords.value_or(0));
}

QCoro::Task<> RetaguardaStagingRun::completeRetaguardaStaging() {
    checkBatch();
    Json body = batchBody();
    body["source_dir"] = m_reading->source_dir.toStdString();
    QCoro::Task<ApiAnswer> request = post("staging/complete", std::move(body));
    const ApiAnswer answer = co_await request;
    answer.require(QStringLiteral("Falha ao finalizar lote"));
    const Json summary = objectAt(answer.payload, "summary");
    // Takes over only the summary members that hold whole numbers, under the service's own names;
    // texts, nulls and nested objects are passed over.
    for (auto item = summary.begin(); item != summary.end(); ++item)
        if (const auto value = givenWholeNumber(summary, item.key()))
            m_report->serviceTotals.append({QString::fromStdString(item.key()), *value});
}

QCoro::Task<ApiAnswer>
RetaguardaStagingRun::waitRetaguardaStagingTable(QCoro::Task<ApiAnswer> page,
                                                 const RetaguardaTableSummary &table,
                                                 std::int64_t doneBefore, std::int64_t total) {
    // Tables outside the polled list still wait here, but without status requests.
    const bool polled = tableIsPolled(table.table);
    for (;;) {
        // The sleep comes first, so even a page answered at once takes one interval. Polls run one
        // after another, and the page is looked at again only when the current poll has ended.
        co_await QCoro::sleepFor(m_state->settings().pollInterval);
        if (page.isReady())
            break;
        if (polled && shown())
            co_await pollTable(table, doneBefore, total);
    }
    // The page is ready here; awaiting it hands over the answer or rethrows the failure that ended
    // it.
    co_return co_await page;
}

QCoro::Task<> RetaguardaStagingRun::pollTable(const RetaguardaTableSummary &table,
                                              std::int64_t doneBefore, std::int64_t total) {
    try {
        // Only the batch and the table are named, and the service answers with a running count.
        // That count is added to doneBefore to place the bar within the whole load.
        Json body = batchBody();
        body["table"] = table.table.toStdString();
        QCoro::Task<ApiAnswer> request = post("staging/status", std::move(body));
        const ApiAnswer answer = co_await request;
        const std::int64_t loaded = retaguardaStagedRecords(answer.payload);
        publish(3, QStringLiteral("Carregando ") + table.label,
                table.label +
                    QStringLiteral(": %1 de %2 no staging").arg(loaded).arg(table.active_count),
                addedRecords(doneBefore, loaded), total);
    } catch (...) {
        // A poll only keeps the dialog moving; the page's own answer decides.
    }
}

QCoro::Task<ApiAnswer> RetaguardaStagingRun::waitRetaguardaProcessing(QCoro::Task<ApiAnswer> page,
                                                                      std::int64_t movements,
                                                                      std::int64_t offset) {
    for (;;) {
        co_await QCoro::sleepFor(m_state->settings().pollInterval);
        if (page.isReady())
            break;
        // Polls only for pages that begin in the movement range; for earlier ones the dialog keeps
        // the stage text published before the request.
        if (offset >= movementOffset && shown())
            co_await pollProcessing(movements);
    }
    co_return co_await page;
}

QCoro::Task<> RetaguardaStagingRun::pollProcessing(std::int64_t movements) {
    try {
        QCoro::Task<ApiAnswer> request = post("staging/process-status", batchBody());
        const ApiAnswer answer = co_await request;
        const RetaguardaProcessLine line = retaguardaProcessPollLine(answer.payload, movements);
        publish(5, QStringLiteral("Processando Retaguarda"), line.message, line.current,
                line.records, line.finishing);
    } catch (...) {
        // Ignored like the table polls.
    }
}

QCoro::Task<ApiAnswer> RetaguardaStagingRun::post(const char *path, Json body) {
    // Checked before the request starts: once the window is gone its HTTP client may be too.
    if (!shown())
        throw ScreenGone{};
    // Counts status polls as well as the step requests, since both go through here.
    m_report->countRequest();
    return m_state->endpoint().send(
        QStringLiteral("/api/base-import/retaguarda/") + QLatin1String(path), std::move(body));
}

Json RetaguardaStagingRun::batchBody() const {
    Json body = Json::object();
    body["batch_id"] = m_batchId;
    return body;
}

void RetaguardaStagingRun::checkBatch() const {
    // Guards each step after the start; without it a start answer lacking a usable number would
    // send requests for batch 0.
    if (m_batchId < 1)
        throw Failure::program(QStringLiteral("Lote de retaguarda invalido."));
}

void RetaguardaStagingRun::publish(int step, const QString &title, const QString &message,
                                   std::optional<std::int64_t> current,
                                   std::optional<std::int64_t> total, bool finishing) {
    if (!m_progress)
        return;
    ImportProgress progress;
    progress.step = step;
    progress.totalSteps = totalSteps;
    progress.title = title;
    progress.message = message;
    progress.currentRecord = asCount(current);
    progress.totalRecords = asCount(total);
    progress.finishing = finishing;
    m_progress->assign(std::move(progress));
    // A stage opens only when the step number exceeds the stages so far: the first publish of step
    // 3 finds two and adds a third, and the many later ones for single tables add none. This needs
    // the steps to be published in order, without gaps.
    if (m_report && step > int(m_report->stages.size()))
        m_report->beginStage(title); // a step is named by its first title
}

void RetaguardaStagingRun::closeDialog() {
    if (m_dialog) {
        m_dialog->close();
        m_dialog.reset();
    }
}

void RetaguardaStagingRun::beginReport() {
    RetaguardaImportPageState &state = *m_state;
    state.clearReport(); // the previous batch's report is not offered while this one runs
    m_report = std::make_shared<ImportReport>(ImportReport::begin(ImportReport::Kind::Retaguarda));
    m_report->userName = state.userName();
    m_report->serviceUrl = state.endpoint().baseUrl();
    // The uploaded folder is named when there is one, else the folder chosen on the screen.
    m_report->sourcePath = state.uploadedFolder().value_or(state.selectedFolder());
    m_report->sourceHash = m_reading->source_hash;
    for (const QString &path : state.packagedFiles()) {
        const QFileInfo file(path);
        m_report->sourceFiles.append({file.fileName(), file.size()});
    }
    m_report->packageSize = state.packageSize();
    if (m_reading->main_company) {
        m_report->companyName = m_reading->main_company->legal_name;
        m_report->companyDocument = m_reading->main_company->document;
    } else {
        m_report->companyName = QStringLiteral("Empresa nao localizada");
    }
    // Each company as the dialog confirmed it, the exchange of document included.
    const QString principal = state.principalLegacyId().value_or(QString());
    for (const Json &entry : state.companyResolution()) {
        ImportReportCompany company;
        company.legacyId = jsonTextAt(entry, "legacy_id");
        company.originalDocument = jsonTextAt(entry, "original_document");
        company.document = jsonTextAt(entry, "document");
        company.documentChanged = jsonIsTrueAt(entry, "document_changed");
        company.issuerName = jsonTextAt(objectAt(entry, "emitente"), "legal_name");
        // Without a principal the comparison value is empty, so the first test keeps companies
        // with no legacy id from being marked as principal.
        company.principal = !company.legacyId.isEmpty() && company.legacyId == principal;
        m_report->companies.append(std::move(company));
    }
    // The type and stock lines of the confirmation, between the company and the advice.
    const QStringList lines = state.confirmationLines(*m_reading);
    // Drops the first and last confirmation lines, so this depends on their order: a change in
    // what confirmationLines() returns at either end changes the report.
    m_report->options = lines.mid(1, lines.size() - 2);
}

void RetaguardaStagingRun::keepReport(const QString *failureText) {
    // A failure is filed under the stage opened last, the one running when it happened.
    if (failureText)
        m_report->interrupt(m_report->stages.isEmpty() ? QString() : m_report->stages.last().label,
                            *failureText);
    else
        m_report->complete();
    m_state->offerReport(m_report); // changed() follows when `starting` is cleared
}
