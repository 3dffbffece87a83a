#pragma once

#include "service/Json.h"

#include <QString>
#include <cstdint>
#include <vector>

// The service's verdict on a sheet and its answer to the import, read as the screen reads them.

// How many items of each list of the verdict the screen shows.
inline constexpr int verdictListedItems = 20;

// The items of one list of the verdict ("errors", "warnings"); anything but an array holds none.
std::vector<const Json *> verdictItems(const Json &validation, const char *key);
// The status line after a validation: "Validacao encontrou N erro(s)." when it lists errors,
// else "Validacao concluida com N aviso(s).".
QString verdictStatusText(const Json &validation);
// `batch_id` of an import's answer, truncated to an integer; throws Failure::program when it is
// absent or no number within the range of a whole number.
std::int64_t importedSheetBatchId(const Json &answer);
