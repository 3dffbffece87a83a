/*
 * Turns the path of a legacy point-of-sale database into records, either on the calling thread or
 * on a pool of workers. Each load function hands its read counterpart to runOffLoop, which runs it
 * on the pool and moves the result back to the awaiting coroutine. The list reads share readList
 * and differ only in their cursor type, while the preview and the catalogues prepare their
 * statements on the connection themselves. Only the thread pool outlives a call, so two reads by
 * path never share a connection.
 */
#include "pos_import/CaxtorReader.h"

#include "core/RegularFile.h"
#include "core/WorkerTask.h"
#include "pos_import/CaxtorCursors.h"
#include "pos_import/CaxtorQueries.h"
#include "pos_import/LegacyValues.h"
#include "pos_import/SqlConnection.h"
#include "pos_import/SqlStatement.h"
#include "service/Failure.h"

#include <QException>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>
#include <qcorofuture.h>

namespace CaxtorReader {
namespace {

// Reads get a pool of their own with room for every read in flight, so that a newer read
// never queues behind an older one (or behind other work on the global pool).
Q_GLOBAL_STATIC(QThreadPool, readerPool)

QThreadPool *readers() {
    QThreadPool *pool = readerPool();
    // The static initialiser runs once, even when several threads arrive together, so the limit is
    // set before the first read is queued. An ideal thread count of 8 gives 16 threads, one of 32
    // gives 32.
    static const bool sized = [pool] {
        pool->setMaxThreadCount(std::max(16, QThread::idealThreadCount()));
        return true;
    }();
    (void)sized;
    return pool;
}

// Runs a synchronous read on a worker thread. The result comes back through a shared
// pointer: QFuture hands out copies, and a whole sales list must not be copied.
template <typename Result>
QCoro::Task<Result> runOffLoop(Result (*read)(const QString &), QString path) {
    // The lambda keeps its own copies of the function pointer and the path, so the worker refers
    // to nothing in the coroutine's frame.
    QFuture<std::shared_ptr<Result>> future =
        QtConcurrent::run(readers(), [read, path] { return std::make_shared<Result>(read(path)); });
    std::shared_ptr<Result> result = co_await awaitWorker(std::move(future));
    // Moves the records out of the shared block, which is not read again here.
    co_return std::move(*result);
}

// A whole list through its cursor. Kinds read by several queries need them to see the same
// rows, so the reading runs in one read transaction.
template <class Cursor> auto readList(const QString &path) {
    SqlConnection connection = SqlConnection::openReadOnly(path);
    // In SQLite a plain BEGIN takes no snapshot yet: the first SELECT does, and later ones see
    // that same state until COMMIT. If readAll throws, COMMIT is skipped and the transaction ends
    // with the connection.
    connection.execute("BEGIN");
    auto records = readAll(Cursor(connection));
    connection.execute("COMMIT");
    return records;
}

} // namespace

std::int64_t count(SqlConnection &connection, std::string_view table) {
    SqlStatement statement = connection.prepare(caxtor_queries::countSql(table).c_str());
    if (!statement.step())
        return 0;
    // Found by name, so the text from countSql has to call its result column total.
    const SqlValue total = statement.row()["total"];
    return total.type == SqlValue::Type::Integer ? total.integer : 0;
}

Failure notADatabaseFile(const QString &path) {
    return Failure::program(QStringLiteral("Base CAXTOR nao encontrada em ") + path +
                            QStringLiteral(": o caminho nao e um arquivo comum."));
}

void requireDatabaseFile(const QString &path) {
    switch (fileKind(path, Links::Follow)) {
    case FileKind::Regular:
        return;
    case FileKind::Missing:
        throw Failure::program(QStringLiteral("Base CAXTOR nao encontrada em ") + path);
    default:
        throw notADatabaseFile(path);
    }
}

// Checks the path before opening it, then needs an active company: without one it throws before
// any table is counted. The counts keep the order of countedTables.
CaxtorPreview readPreview(const QString &path) {
    requireDatabaseFile(path);
    SqlConnection connection = SqlConnection::openReadOnly(path);
    CaxtorPreview preview;
    {
        SqlStatement company = connection.prepare(caxtor_queries::company);
        if (!company.step())
            throw Failure::program(
                QStringLiteral("Nenhuma empresa ativa foi encontrada na base CAXTOR."));
        preview.company = CompanyPreview::fromRow(company.row());
    }
    preview.counts.reserve(caxtor_queries::countedTables.size());
    for (const auto &counted : caxtor_queries::countedTables)
        preview.counts.emplace_back(counted.label, count(connection, counted.table));
    return preview;
}

std::int64_t scalar(SqlConnection &connection, const char *sql) {
    SqlStatement statement = connection.prepare(sql);
    if (!statement.step())
        return 0;
    // Taken by position, so the caller's SQL needs no column alias, unlike the one in count.
    const SqlValue value = statement.value(0);
    return value.type == SqlValue::Type::Integer ? value.integer : 0;
}

// Opens no transaction, so it also works on a connection where the caller has already begun one;
// SQLite refuses a BEGIN inside another.
CaxtorCatalogs readCatalogs(SqlConnection &connection) {
    CaxtorCatalogs catalogs;
    connection.prepare(caxtor_queries::categories).forEachRow([&](const SqlRow &row) {
        catalogs.categories.push_back(CaxtorCategory::fromRow(row));
    });
    connection.prepare(caxtor_queries::subcategories).forEachRow([&](const SqlRow &row) {
        catalogs.subcategories.push_back(CaxtorSubcategory::fromRow(row));
    });
    return catalogs;
}

CaxtorCatalogs readCatalogs(const QString &path) {
    SqlConnection connection = SqlConnection::openReadOnly(path);
    return readCatalogs(connection);
}

std::vector<CaxtorProduct> readProducts(const QString &path) {
    return readList<ProductCursor>(path);
}

std::vector<CaxtorParticipant> readParticipants(const QString &path) {
    return readList<ParticipantCursor>(path);
}

std::vector<CaxtorSale> readSales(const QString &path) {
    return readList<SaleCursor>(path);
}

std::vector<CaxtorStockEntry> readStockEntries(const QString &path) {
    return readList<StockEntryCursor>(path);
}

std::vector<CaxtorStockAdjustment> readStockAdjustments(const QString &path) {
    return readList<StockAdjustmentCursor>(path);
}

std::vector<CaxtorPhoto> readPhotos(const QString &path) {
    return readList<PhotoCursor>(path);
}

QCoro::Task<CaxtorPreview> loadFromPath(QString path) {
    return runOffLoop(&readPreview, path);
}
QCoro::Task<CaxtorCatalogs> loadCatalogs(QString path) {
    // readCatalogs is overloaded; runOffLoop's parameter type picks the overload that takes a
    // path.
    return runOffLoop(&readCatalogs, path);
}
QCoro::Task<std::vector<CaxtorProduct>> loadProducts(QString path) {
    return runOffLoop(&readProducts, path);
}
QCoro::Task<std::vector<CaxtorParticipant>> loadParticipants(QString path) {
    return runOffLoop(&readParticipants, path);
}
QCoro::Task<std::vector<CaxtorSale>> loadSales(QString path) {
    return runOffLoop(&readSales, path);
}
QCoro::Task<std::vector<CaxtorStockEntry>> loadStockEntries(QString path) {
    return runOffLoop(&readStockEntries, path);
}
QCoro::Task<std::vector<CaxtorStockAdjustment>> loadStockAdjustments(QString path) {
    return runOffLoop(&readStockAdjustments, path);
}
QCoro::Task<std::vector<CaxtorPhoto>> loadPhotos(QString path) {
    return runOffLoop(&readPhotos, path);
}

} // namespace CaxtorReader
