#pragma once

#include "backoffice_import/RetaguardaPreview.h"
#include "service/ImportProfile.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcorotask.h>

class RetaguardaImportPageState;

// Page sizes and per-request work limits of the staging batch.
namespace retaguarda_staging {
inline constexpr std::int64_t tablePageSize = 5000;
inline constexpr std::int64_t processPageSize = 50000;
inline constexpr int tableMaxSeconds = 20;
inline constexpr int processMaxSeconds = 25;
// From this cursor offset on the process step counts product movements.
inline constexpr std::int64_t movementOffset = 40000;
} // namespace retaguarda_staging

// Records the load step goes through: active plus deleted over every table, found or not; at
// least 1.
std::int64_t retaguardaStagingTotal(const RetaguardaPreview &reading);
// Product movements of the reading ("Movimentos de produto", else "Mov. produtos"); at least 1.
std::int64_t retaguardaMovementProductTotal(const RetaguardaPreview &reading);
// The process cursor's end: 40000, plus the product movements under "Com movimento".
std::int64_t retaguardaProcessingTotal(ImportProfile profile, const RetaguardaPreview &reading);
// Movement records behind a cursor offset: none below 40000, else offset - 40000 within
// 0..movements.
std::optional<std::int64_t> retaguardaProcessingRecord(std::int64_t offset, std::int64_t movements);
// "Etapa interna: ..." of the cursor range holding offset.
QString retaguardaInternalStageText(std::int64_t offset);

// One staging batch of the reading, under the modal progress dialog: start, reset, load,
// validate, process, complete; then "Fase concluida" and a notification, or the dialog "Nao foi
// possivel iniciar" with the cleaned failure. Never throws. Once the screen is gone it sends
// nothing more and shows nothing.
QCoro::Task<> runRetaguardaStaging(std::shared_ptr<RetaguardaImportPageState> state,
                                   std::shared_ptr<const RetaguardaPreview> reading);
