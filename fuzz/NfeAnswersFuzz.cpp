// The readings of the NF-e screen's answers, each input read as both: the scan (its status
// line and the card of tax combinations) and the import (the batch it created).

#include "FuzzSupport.h"
#include "nfe_import/NfeImportPageState.h"
#include "nfe_import/ScanSummary.h"
#include "service/ApiPayload.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/ServiceEndpoint.h"

namespace {

void showFailure() {
    const QString text = guardedError(displayTextOf(std::current_exception()));
    FUZZ_CHECK(!text.isNull());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const HttpResponse response = fuzz::responseFromInput(data, size);
    Json payload;
    try {
        payload = decodeApiPayload(response);
    } catch (const Failure &) {
        showFailure();
        return 0;
    }

    try {
        requireApiSuccess(response, payload, QStringLiteral("Nao foi possivel conferir."));
        NfeImportPageState::scanStatusText(payload);
        const ScanSummary summary(payload);
        FUZZ_CHECK(summary.lines().size() <= ScanSummary::maxLines);
    } catch (const Failure &) {
        showFailure();
    }

    try {
        requireApiSuccess(response, payload, QStringLiteral("Importacao falhou."));
        const std::optional<std::int64_t> batchId = createdBatchNumber(payload);
        if (!batchId)
            throw Failure::program(QStringLiteral("A API nao retornou o numero do lote criado."));
        const QString status =
            QStringLiteral("Importacao concluida. Lote %1 criado.").arg(*batchId);
        FUZZ_CHECK(status.contains(QString::number(*batchId)));
    } catch (const Failure &) {
        showFailure();
    }
    return 0;
}
