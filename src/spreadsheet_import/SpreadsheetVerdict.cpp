/*
 * Reads the error and warning lists, the status line and the batch number out of the service's
 * JSON answers. A list that is absent or no array counts as empty.
 */
#include "spreadsheet_import/SpreadsheetVerdict.h"

#include "service/ServiceEndpoint.h"

#include "service/Failure.h"

#include <cmath>

namespace {

// The number of items of a list of the verdict; anything but an array counts none.
std::size_t itemCount(const Json &validation, const char *key) {
    const auto found = validation.find(key);
    return found != validation.end() && found->is_array() ? found->size() : 0;
}

} // namespace

// The pointers refer into `validation`, which must outlive them and stay unchanged while they are
// used.
std::vector<const Json *> verdictItems(const Json &validation, const char *key) {
    std::vector<const Json *> items;
    const auto found = validation.find(key);
    if (found != validation.end() && found->is_array()) {
        for (const Json &item : *found)
            items.push_back(&item);
    }
    return items;
}

QString verdictStatusText(const Json &validation) {
    const std::size_t errors = itemCount(validation, "errors");
    const std::size_t warnings = itemCount(validation, "warnings");
    // Errors hide the warnings: 3 errors and 2 warnings give "Validacao encontrou 3 erro(s)."
    return errors > 0 ? QStringLiteral("Validacao encontrou %1 erro(s).").arg(errors)
                      : QStringLiteral("Validacao concluida com %1 aviso(s).").arg(warnings);
}

std::int64_t importedSheetBatchId(const Json &answer) {
    if (const std::optional<std::int64_t> number = createdBatchNumber(answer))
        return *number;
    throw Failure::program(QStringLiteral("A API nao informou o numero do lote criado."));
}
