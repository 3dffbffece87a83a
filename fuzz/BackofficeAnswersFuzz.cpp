// The readings of the back-office import's answers, each input read as every one of them: an
// upload chunk's answer, the scan (the reading, what the screen, the files dialog and the
// staging totals make of it, and the company dialog built from its candidates), the issuer
// lookup that confirms a company, and the staging answers with their status polls.

#include "FuzzSupport.h"
#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "backoffice_import/RetaguardaPreview.h"
#include "backoffice_import/RetaguardaRequests.h"
#include "backoffice_import/RetaguardaStaging.h"
#include "service/ApiPayload.h"
#include "service/Failure.h"
#include "service/FailureText.h"

#include <limits>
#include <memory>

namespace {

using retaguarda_staging::movementOffset;
using retaguarda_staging::processPageSize;
using retaguarda_staging::tablePageSize;

constexpr std::int64_t maxWhole = std::numeric_limits<std::int64_t>::max();

// The text the screen shows of a failed reading.
void showFailure() {
    const QString text = cleanRetaguardaError(displayTextOf(std::current_exception()));
    FUZZ_CHECK(!text.isNull());
}

void readUploadChunk(const ApiAnswer &answer) {
    try {
        answer.require(QStringLiteral("Falha ao enviar arquivo da retaguarda."));
        const std::optional<QString> remote = uploadAnswerSourceDir(answer.payload);
        FUZZ_CHECK(!remote || answer.payload.contains("source_dir"));
    } catch (const Failure &) {
        showFailure();
    }
}

// The lookup of the company dialog, answered with this input.
QCoro::Task<Json> answerLookup(const ApiAnswer *answer) {
    co_return foundIssuer(*answer);
}

void readCompanies(const RetaguardaPreview &preview, const ApiAnswer &answer) {
    if (preview.company_candidates.isEmpty())
        return;
    const QString principal = preview.company_candidates.size() == 1
                                  ? preview.company_candidates.first().legacy_id
                                  : QString();
    int notified = 0;
    auto model = std::make_shared<RetaguardaCompanyDialogModel>(
        preview.company_candidates, principal, [&answer](QString) { return answerLookup(&answer); },
        [&notified](const QString &) { ++notified; });
    for (int i = 0; i < model->count(); ++i) {
        model->companyTitle(i);
        model->originalDocumentLine(i);
        model->documentLabel(i);
        model->documentReadOnly(i);
        model->statusLine(i);
    }
    model->resolution();
    // Each company searched: found, it is confirmed with the issuer; otherwise a notification.
    for (int i = 0; i < model->count(); ++i) {
        const int before = notified;
        model->search(i);
        FUZZ_CHECK(notified > before || model->working(i).confirmed);
        model->statusLine(i);
    }
    const Json resolution = model->resolution();
    FUZZ_CHECK(resolution.is_array() && resolution.size() == std::size_t(model->count()));
    model->canConfirm();
}

void readScan(const ApiAnswer &answer) {
    std::optional<RetaguardaPreview> preview;
    try {
        answer.require(QStringLiteral("Falha ao rastrear a retaguarda"));
        preview = RetaguardaPreview::fromJson(answer.payload);
    } catch (const Failure &) {
        showFailure();
        return;
    }
    if (preview->main_company)
        retaguardaCityState(*preview->main_company);
    // The load's positions, this answer also read as each table's first page.
    std::int64_t doneBefore = 0;
    for (const RetaguardaTableSummary &table : preview->tables) {
        retaguardaTableState(table);
        const std::int64_t records = retaguardaTableRecords(table);
        const RetaguardaPageStep step =
            retaguardaPageStep(answer.payload, 0, tablePageSize, records);
        addedRecords(doneBefore, step.next);
        addedRecords(doneBefore, retaguardaStagedRecords(answer.payload));
        doneBefore = addedRecords(doneBefore, records);
    }
    FUZZ_CHECK(retaguardaStagingTotal(*preview) >= 1);
    const std::int64_t movements = retaguardaMovementProductTotal(*preview);
    FUZZ_CHECK(movements >= 1);
    FUZZ_CHECK(retaguardaProcessingTotal(ImportProfile::withoutMovements, *preview) ==
               movementOffset);
    FUZZ_CHECK(retaguardaProcessingTotal(ImportProfile::withMovements, *preview) >= movementOffset);
    readCompanies(*preview, answer);
}

void readStagingStart(const ApiAnswer &answer) {
    try {
        answer.require(QStringLiteral("Falha ao iniciar lote"));
        const RetaguardaStartedBatch batch = retaguardaStartedBatch(answer.payload);
        FUZZ_CHECK(batch.id == 0 || !batch.text.isEmpty());
    } catch (const Failure &) {
        showFailure();
    }
}

// A table or process page answer, after pages that ended anywhere (also at the far end).
void readPages(const ApiAnswer &answer) {
    try {
        answer.require(QStringLiteral("Falha ao processar staging"));
    } catch (const Failure &) {
        showFailure();
        return;
    }
    for (const std::int64_t offset : {std::int64_t(0), movementOffset, maxWhole - 1, maxWhole}) {
        for (const std::int64_t pageSize : {tablePageSize, processPageSize}) {
            retaguardaPageStep(answer.payload, offset, pageSize, movementOffset + 1);
        }
        for (const std::int64_t movements : {std::int64_t(1), maxWhole}) {
            const RetaguardaProcessLine line = retaguardaProcessPageLine(
                answer.payload, offset, offset >= movementOffset, movements);
            FUZZ_CHECK(!line.finishing);
            if (offset >= movementOffset)
                FUZZ_CHECK(line.current && line.records);
        }
    }
}

void readPolls(const ApiAnswer &answer) {
    // A poll's failure is ignored; its answer is read whatever its status.
    retaguardaStagedRecords(answer.payload);
    for (const std::int64_t movements : {std::int64_t(1), maxWhole}) {
        const RetaguardaProcessLine line = retaguardaProcessPollLine(answer.payload, movements);
        FUZZ_CHECK(line.finishing ? !line.current && !line.records : line.records.has_value());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ApiAnswer answer;
    answer.response = fuzz::responseFromInput(data, size);
    try {
        answer.payload = decodeApiPayload(answer.response);
    } catch (const Failure &) {
        showFailure();
        return 0;
    }
    readUploadChunk(answer);
    readScan(answer);
    readStagingStart(answer);
    readPages(answer);
    readPolls(answer);
    return 0;
}
