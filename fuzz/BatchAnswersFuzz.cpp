// The readings of the deployment screen's answers, each input read as both: the batch list
// (the companies listed and their tiles' lines) and a cleanup's preview (the dialog with its
// phrase and counts).

#include "FuzzSupport.h"
#include "batches/ImportBatch.h"
#include "batches/RollbackPageState.h"
#include "service/ApiPayload.h"
#include "service/Failure.h"
#include "service/FailureText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const HttpResponse response = fuzz::responseFromInput(data, size);
    Json payload;
    try {
        payload = decodeApiPayload(response);
    } catch (const Failure &) {
        // The list shows the display text as it is; the actions clean it.
        displayTextOf(std::current_exception());
        cleanError(displayTextOf(std::current_exception()));
        return 0;
    }

    QList<ImportBatch> batches;
    try {
        requireApiSuccess(response, payload, QStringLiteral("Falha ao listar lotes"));
        batches = listedBatches(payload);
    } catch (const Failure &) {
        displayTextOf(std::current_exception());
    }
    for (const ImportBatch &batch : batches) {
        FUZZ_CHECK(isListedBatch(batch));
        batchTitleLine(batch);
        batchDetailLine(batch);
        RollbackPageState::finalizeDialog(batch);
    }

    try {
        requireApiSuccess(response, payload,
                          QStringLiteral("Falha ao preparar limpeza da empresa"));
        const CleanupPreview preview = CleanupPreview::fromJson(payload);
        FUZZ_CHECK(preview.counts.is_object());
        ImportBatch batch;
        if (!batches.isEmpty())
            batch = batches.first();
        const PhraseDialog dialog =
            RollbackPageState::cleanupDialog(batch, preview.phrase, preview.counts);
        FUZZ_CHECK(dialog.phrase == preview.phrase);
    } catch (const Failure &) {
        cleanError(displayTextOf(std::current_exception()));
    }
    return 0;
}
