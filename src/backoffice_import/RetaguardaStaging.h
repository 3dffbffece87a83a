#pragma once

#include "backoffice_import/RetaguardaPreview.h"
#include "service/ImportProfile.h"
#include "service/Json.h"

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

// A sum of counts and offsets the service gave: held at the end of the range rather than
// overflowing.
std::int64_t addedRecords(std::int64_t a, std::int64_t b);
// The records of one table: active plus deleted.
std::int64_t retaguardaTableRecords(const RetaguardaTableSummary &table);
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

// Readings of the staging answers.
// The batch a start answer created: its number, and its `batch_id` as the service sent it (for
// the final texts).
struct RetaguardaStartedBatch {
    std::int64_t id = 0;
    QString text;
};
RetaguardaStartedBatch retaguardaStartedBatch(const Json &payload);
// Where a table or process page got to: `progress.next_offset` when it is a whole number, else
// offset + pageSize; done when `progress.done` is true or next reaches end.
struct RetaguardaPageStep {
    std::int64_t next = 0;
    bool done = false;
};
RetaguardaPageStep retaguardaPageStep(const Json &payload, std::int64_t offset,
                                      std::int64_t pageSize, std::int64_t end);
// What the progress dialog shows of the processing.
struct RetaguardaProcessLine {
    QString message;
    std::optional<std::int64_t> current;
    std::optional<std::int64_t> records;
    bool finishing = false;
};
// After a process page that ended at next: its `progress` message (else the internal stage of
// next), current_record and total_records (else, on movement pages, the record of next and the
// product movements).
RetaguardaProcessLine retaguardaProcessPageLine(const Json &payload, std::int64_t next,
                                                bool movementStage, std::int64_t movements);
// A process-status poll: "Finalizando movimentos..." once current_record reaches a
// total_records of at least 1, else its message (or the SQL phrase) with the movements as the
// default total.
RetaguardaProcessLine retaguardaProcessPollLine(const Json &payload, std::int64_t movements);
// A table-status poll: the records of the table staged so far (`status.loaded`, else 0).
std::int64_t retaguardaStagedRecords(const Json &payload);

// One staging batch of the reading, under the modal progress dialog: start, reset, load,
// validate, process, complete; then "Fase concluida" and a notification, or the dialog "Nao foi
// possivel iniciar" with the cleaned failure. Never throws. Once the screen is gone it sends
// nothing more and shows nothing.
QCoro::Task<> runRetaguardaStaging(std::shared_ptr<RetaguardaImportPageState> state,
                                   std::shared_ptr<const RetaguardaPreview> reading);
