#include "pos_import/CaxtorReader.h"

#include "pos_import/CaxtorQueries.h"
#include "pos_import/LegacyValues.h"
#include "pos_import/SqlConnection.h"
#include "pos_import/SqlStatement.h"
#include "service/Failure.h"

#include <QException>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <iterator>
#include <memory>
#include <qcorofuture.h>
#include <unordered_map>

namespace CaxtorReader {
namespace {

// Reads get a pool of their own with room for every read in flight, so that a newer read
// never queues behind an older one (or behind other work on the global pool).
Q_GLOBAL_STATIC(QThreadPool, readerPool)

QThreadPool *readers() {
    QThreadPool *pool = readerPool();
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
    QFuture<std::shared_ptr<Result>> future =
        QtConcurrent::run(readers(), [read, path] { return std::make_shared<Result>(read(path)); });
    std::shared_ptr<Result> result;
    try {
        result = co_await future;
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
    co_return std::move(*result);
}

// Sale and entry ids are text; several rows may share one, and each then gets the lists.
template <typename Record, typename Item>
void attach(std::vector<Record> &records, std::vector<Item> Record::*list,
            const std::unordered_map<std::string, std::size_t> &firstIndex) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::size_t first = firstIndex.at(records[i].legacy_id);
        if (first != i)
            records[i].*list = records[first].*list;
    }
}

// Item rows come ordered by their parent's id, so each parent's items arrive together: they
// are gathered, then moved into the parent's list at its exact size. A list grown one row
// at a time keeps up to twice its room, and the sales of a large database hold many lists.
template <typename Record, typename Item> class GroupedItems {
public:
    GroupedItems(std::vector<Record> &records, std::vector<Item> Record::*list,
                 std::string Item::*parentId,
                 const std::unordered_map<std::string, std::size_t> &firstIndex)
        : records_(records)
        , list_(list)
        , parentIdOf_(parentId)
        , firstIndex_(firstIndex) {}

    void add(Item item) {
        if (item.*parentIdOf_ != parentId_) {
            flush();
            parentId_ = item.*parentIdOf_;
        }
        pending_.push_back(std::move(item));
    }

    // Items of records that were not read (open or deleted ones) are dropped.
    void flush() {
        const auto found = firstIndex_.find(parentId_);
        if (found != firstIndex_.end()) {
            std::vector<Item> &list = records_[found->second].*list_;
            list.reserve(list.size() + pending_.size());
            std::move(pending_.begin(), pending_.end(), std::back_inserter(list));
        }
        pending_.clear();
    }

private:
    std::vector<Record> &records_;
    std::vector<Item> Record::*list_;
    std::string Item::*parentIdOf_;
    const std::unordered_map<std::string, std::size_t> &firstIndex_;
    std::string parentId_;
    std::vector<Item> pending_;
};

} // namespace

std::int64_t count(SqlConnection &connection, std::string_view table) {
    SqlStatement statement = connection.prepare(caxtor_queries::countSql(table).c_str());
    if (!statement.step())
        return 0;
    const SqlValue total = statement.row()["total"];
    return total.type == SqlValue::Type::Integer ? total.integer : 0;
}

CaxtorPreview readPreview(const QString &path) {
    // Checked before SQLite sees the path, so that a wrong path never creates a file.
    if (!QFileInfo::exists(path))
        throw Failure::program(QStringLiteral("Base CAXTOR nao encontrada em ") + path);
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

CaxtorCatalogs readCatalogs(const QString &path) {
    SqlConnection connection = SqlConnection::openReadOnly(path);
    CaxtorCatalogs catalogs;
    connection.prepare(caxtor_queries::categories).forEachRow([&](const SqlRow &row) {
        catalogs.categories.push_back(CaxtorCategory::fromRow(row));
    });
    connection.prepare(caxtor_queries::subcategories).forEachRow([&](const SqlRow &row) {
        catalogs.subcategories.push_back(CaxtorSubcategory::fromRow(row));
    });
    return catalogs;
}

std::vector<CaxtorProduct> readProducts(const QString &path) {
    SqlConnection connection = SqlConnection::openReadOnly(path);
    // Products and barcodes come from two queries; one read transaction keeps them on the
    // same snapshot, as the single query with its subquery would be.
    connection.execute("BEGIN");
    std::vector<CaxtorProduct> products;
    std::unordered_map<std::int64_t, std::size_t> byRowid;
    {
        SqlStatement statement = connection.prepare(caxtor_queries::productsWithoutBarcodes);
        const int rowid = statement.indexOf("product_rowid");
        while (statement.step()) {
            byRowid.emplace(statement.value(rowid).integer, products.size());
            products.push_back(CaxtorProduct::fromRow(statement.row(), {}));
        }
    }
    {
        SqlStatement statement = connection.prepare(caxtor_queries::productBarcodes);
        while (statement.step()) {
            const auto found = byRowid.find(statement.value(0).integer);
            // SQLite's own text form of the value, as GROUP_CONCAT would join it.
            if (found != byRowid.end())
                legacy::appendBarcodes(products[found->second].barcodes, statement.sqliteText(1));
        }
    }
    connection.execute("COMMIT");
    return products;
}

std::vector<CaxtorParticipant> readParticipants(const QString &path) {
    SqlConnection connection = SqlConnection::openReadOnly(path);
    std::vector<CaxtorParticipant> participants;
    for (const char *sql : {caxtor_queries::customers, caxtor_queries::suppliers}) {
        connection.prepare(sql).forEachRow(
            [&](const SqlRow &row) { participants.push_back(CaxtorParticipant::fromRow(row)); });
    }
    return participants;
}

std::vector<CaxtorSale> readSales(const QString &path) {
    SqlConnection connection = SqlConnection::openReadOnly(path);
    std::vector<CaxtorSale> sales;
    {
        SqlStatement counted = connection.prepare(caxtor_queries::salesCount);
        if (counted.step() && counted.value(0).type == SqlValue::Type::Integer)
            sales.reserve(static_cast<std::size_t>(counted.value(0).integer));
    }
    std::unordered_map<std::string, std::size_t> firstIndex;
    firstIndex.reserve(sales.capacity());
    connection.prepare(caxtor_queries::sales).forEachRow([&](const SqlRow &row) {
        sales.push_back(CaxtorSale::fromRow(row, {}, {}));
        firstIndex.emplace(sales.back().legacy_id, sales.size() - 1);
    });
    {
        GroupedItems items(sales, &CaxtorSale::items, &CaxtorSaleItem::sale_legacy_id, firstIndex);
        connection.prepare(caxtor_queries::saleItems).forEachRow([&](const SqlRow &row) {
            items.add(CaxtorSaleItem::fromRow(row));
        });
        items.flush();
    }
    {
        GroupedItems payments(sales, &CaxtorSale::payments, &CaxtorSalePayment::sale_legacy_id,
                              firstIndex);
        connection.prepare(caxtor_queries::salePayments).forEachRow([&](const SqlRow &row) {
            payments.add(CaxtorSalePayment::fromRow(row));
        });
        payments.flush();
    }
    if (firstIndex.size() != sales.size()) {
        attach(sales, &CaxtorSale::items, firstIndex);
        attach(sales, &CaxtorSale::payments, firstIndex);
    }
    return sales;
}

std::vector<CaxtorStockEntry> readStockEntries(const QString &path) {
    SqlConnection connection = SqlConnection::openReadOnly(path);
    std::vector<CaxtorStockEntry> entries;
    std::unordered_map<std::string, std::size_t> firstIndex;
    connection.prepare(caxtor_queries::stockEntries).forEachRow([&](const SqlRow &row) {
        entries.push_back(CaxtorStockEntry::fromRow(row, {}));
        firstIndex.emplace(entries.back().legacy_id, entries.size() - 1);
    });
    {
        GroupedItems items(entries, &CaxtorStockEntry::items,
                           &CaxtorStockEntryItem::entry_legacy_id, firstIndex);
        connection.prepare(caxtor_queries::stockEntryItems).forEachRow([&](const SqlRow &row) {
            items.add(CaxtorStockEntryItem::fromRow(row));
        });
        items.flush();
    }
    if (firstIndex.size() != entries.size())
        attach(entries, &CaxtorStockEntry::items, firstIndex);
    std::erase_if(entries, [](const CaxtorStockEntry &entry) { return entry.items.empty(); });
    return entries;
}

std::vector<CaxtorStockAdjustment> readStockAdjustments(const QString &path) {
    SqlConnection connection = SqlConnection::openReadOnly(path);
    std::vector<CaxtorStockAdjustment> adjustments;
    connection.prepare(caxtor_queries::stockAdjustments).forEachRow([&](const SqlRow &row) {
        adjustments.push_back(CaxtorStockAdjustment::fromRow(row));
    });
    return adjustments;
}

std::vector<CaxtorPhoto> readPhotos(const QString &path) {
    SqlConnection connection = SqlConnection::openReadOnly(path);
    std::vector<CaxtorPhoto> photos;
    connection.prepare(caxtor_queries::photos).forEachRow([&](const SqlRow &row) {
        CaxtorPhoto photo = CaxtorPhoto::fromRow(row);
        // A photo stored as text or as an empty blob has nothing to send.
        if (!photo.blob_base64.empty())
            photos.push_back(std::move(photo));
    });
    return photos;
}

QCoro::Task<CaxtorPreview> loadFromPath(QString path) {
    return runOffLoop(&readPreview, path);
}
QCoro::Task<CaxtorCatalogs> loadCatalogs(QString path) {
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
