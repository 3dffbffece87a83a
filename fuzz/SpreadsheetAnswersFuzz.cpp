// The readings of the spreadsheet screen's answers, each input read as both: the validation
// (the status line, the panel's counts and first items, whether the import may start) and the
// import (the batch it created).

#include "FuzzSupport.h"
#include "service/ApiPayload.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/JsonValues.h"
#include "spreadsheet_import/SpreadsheetVerdict.h"

#include <algorithm>

namespace {

void showFailure() {
    const QString text = guardedError(displayTextOf(std::current_exception()));
    FUZZ_CHECK(!text.isNull());
}

// The panel's lines of one list: the first items by their text form.
void readItems(const Json &validation, const char *key) {
    const std::vector<const Json *> items = verdictItems(validation, key);
    const std::size_t shown = std::min<std::size_t>(items.size(), verdictListedItems);
    for (std::size_t i = 0; i < shown; ++i)
        jsonText(*items[i]);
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
        requireApiSuccess(response, payload, QStringLiteral("Validacao falhou."));
        const QString status = verdictStatusText(payload);
        FUZZ_CHECK(status.startsWith(QStringLiteral("Validacao ")));
        readItems(payload, "errors");
        readItems(payload, "warnings");
        jsonIsTrueAt(payload, "requires_acceptance");
        jsonIsTrueAt(payload, "can_import");
    } catch (const Failure &) {
        showFailure();
    }

    try {
        requireApiSuccess(response, payload, QStringLiteral("Importacao falhou."));
        const std::int64_t batchId = importedSheetBatchId(payload);
        const QString status = QStringLiteral("Importacao concluida. Lote %1 criado.").arg(batchId);
        FUZZ_CHECK(status.contains(QString::number(batchId)));
    } catch (const Failure &) {
        showFailure();
    }
    return 0;
}
