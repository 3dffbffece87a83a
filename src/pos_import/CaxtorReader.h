#pragma once

#include "pos_import/CaxtorCatalogs.h"
#include "pos_import/CaxtorParticipant.h"
#include "pos_import/CaxtorPhoto.h"
#include "pos_import/CaxtorPreview.h"
#include "pos_import/CaxtorProduct.h"
#include "pos_import/CaxtorSale.h"
#include "pos_import/CaxtorStockAdjustment.h"
#include "pos_import/CaxtorStockEntry.h"

#include <QString>
#include <cstdint>
#include <qcorotask.h>
#include <string_view>
#include <vector>

class Failure;
class SqlConnection;

// The only reader of the legacy point-of-sale database. Every read opens its own read-only
// connection, runs its queries in order and closes it on success and on failure; the file
// is never written. The read* functions are synchronous (for worker threads and benchmarks);
// the load* coroutines run them on a worker thread so the window never waits.
namespace CaxtorReader {

// The number of live rows (data_hora_deletado IS NULL) of one of the counted tables.
std::int64_t count(SqlConnection &connection, std::string_view table);
// The integer of the first row's first column; 0 when there is none or it is no integer.
std::int64_t scalar(SqlConnection &connection, const char *sql);
CaxtorCatalogs readCatalogs(SqlConnection &connection);

// Throws "Base CAXTOR nao encontrada em " + path, before SQLite sees the path, when it names no
// regular file (a link to one is that file): SQLite would create a missing file, and wait for
// ever on a FIFO or a device.
void requireDatabaseFile(const QString &path);
// The failure for a path that names a folder, a FIFO or a device.
Failure notADatabaseFile(const QString &path);

CaxtorPreview readPreview(const QString &path);
CaxtorCatalogs readCatalogs(const QString &path);
std::vector<CaxtorProduct> readProducts(const QString &path);
std::vector<CaxtorParticipant> readParticipants(const QString &path);
std::vector<CaxtorSale> readSales(const QString &path);
std::vector<CaxtorStockEntry> readStockEntries(const QString &path);
std::vector<CaxtorStockAdjustment> readStockAdjustments(const QString &path);
std::vector<CaxtorPhoto> readPhotos(const QString &path);

QCoro::Task<CaxtorPreview> loadFromPath(QString path);
QCoro::Task<CaxtorCatalogs> loadCatalogs(QString path);
QCoro::Task<std::vector<CaxtorProduct>> loadProducts(QString path);
QCoro::Task<std::vector<CaxtorParticipant>> loadParticipants(QString path);
QCoro::Task<std::vector<CaxtorSale>> loadSales(QString path);
QCoro::Task<std::vector<CaxtorStockEntry>> loadStockEntries(QString path);
QCoro::Task<std::vector<CaxtorStockAdjustment>> loadStockAdjustments(QString path);
QCoro::Task<std::vector<CaxtorPhoto>> loadPhotos(QString path);

} // namespace CaxtorReader
