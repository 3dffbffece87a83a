#pragma once

#include <memory>
#include <qcorotask.h>

class CaxtorImportPageState;

// Records per request of each chunked stage of the point-of-sale import.
namespace caxtor_slices {
inline constexpr int participants = 200;
inline constexpr int products = 150;
inline constexpr int openingStock = 150;
inline constexpr int stockEntries = 80;
inline constexpr int stockAdjustments = 120;
inline constexpr int sales = 100;
inline constexpr int initialStock = 150;
inline constexpr int photos = 30;
} // namespace caxtor_slices

// Carries the state's database into the import service in ten stages inside one batch,
// under the modal progress dialog: start (or resume) the batch, tax groups, participants,
// groups, products, opening or initial stock, entries, adjustments, sales, photos, closing.
// Reads every field it needs from the state when it needs it. Never throws: a start failure
// is a notification, a later failure the "Importacao interrompida" dialog; once the screen
// is gone the run ends at its next step without showing anything. Needs a finished reading.
QCoro::Task<> runFullImport(std::shared_ptr<CaxtorImportPageState> state);
