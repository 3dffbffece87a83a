// List-based implementation of CaxtorImportReading: reads each record list whole with the
// list readers and cuts it into slices. A stop-gap until the streaming implementation lands;
// drop this file (and its line in CMakeLists.txt) then.

#include "pos_import/CaxtorImportReading.h"
#include "pos_import/CaxtorReader.h"
#include "pos_import/JsonTextWriter.h"
#include "pos_import/RecordJson.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// Slices of records written on demand by `write(index, writer)`.
class ListSliceStream : public CaxtorSliceStream {
public:
    using Writer = std::function<void(std::size_t, JsonTextWriter &)>;

    // A slice size of zero or less becomes 1; with 0, next() would never move forward and the
    // caller would receive empty slices without end.
    ListSliceStream(std::size_t count, int sliceSize, Writer write)
        : m_count(count)
        , m_sliceSize(sliceSize > 0 ? std::size_t(sliceSize) : 1)
        , m_write(std::move(write)) {}

    std::int64_t total() const override { return std::int64_t(m_count); }

    // Cuts the range from m_next up to the slice size or the end of the list, whichever comes
    // first: 7 records in slices of 3 come out as 3, 3 and 1, then nullopt. An empty list gives
    // nullopt on the first call, never an empty array.
    QCoro::Task<std::optional<CaxtorSlice>> next() override {
        if (m_next >= m_count)
            co_return std::nullopt;
        const std::size_t end = std::min(m_next + m_sliceSize, m_count);
        CaxtorSlice slice;
        slice.records = int(end - m_next);
        JsonTextWriter writer(slice.json);
        writer.beginArray();
        for (std::size_t i = m_next; i < end; ++i)
            m_write(i, writer);
        writer.endArray();
        // Moved only once the array is closed, so a record whose writing throws leaves the
        // position at the start of its slice.
        m_next = end;
        co_return slice;
    }

private:
    std::size_t m_count;
    std::size_t m_sliceSize;
    Writer m_write;
    std::size_t m_next = 0;
};

// The lambda holds its own reference to the records, so the stream stays valid after the reading
// that made it is gone. Records become text only when next() reaches them.
template <class Record>
std::shared_ptr<CaxtorSliceStream> streamOf(std::shared_ptr<const std::vector<Record>> records,
                                            int sliceSize) {
    return std::make_shared<ListSliceStream>(
        records->size(), sliceSize,
        [records](std::size_t i, JsonTextWriter &writer) { writeRecord(writer, (*records)[i]); });
}

// 3.14159 -> 3.1416, 2.5 -> 2.5: four decimals written out and read back.
double roundedToFourDecimals(double value) {
    // Both calls follow the same C locale, so the decimal separator written here is the one strtod
    // expects.
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return std::strtod(text, nullptr);
}

// Holds the path and the lists that several stages need. Catalogs, participants and photos are not
// kept: asking for them again reads them again.
class ListImportReading : public CaxtorImportReading {
public:
    explicit ListImportReading(QString path)
        : m_path(std::move(path)) {}

    QCoro::Task<CaxtorCatalogs> catalogs() override {
        co_return co_await CaxtorReader::loadCatalogs(m_path);
    }

    QCoro::Task<std::shared_ptr<CaxtorSliceStream>> stream(CaxtorRecordKind kind,
                                                           int sliceSize) override {
        switch (kind) {
        case CaxtorRecordKind::Participants:
            co_return streamOf(std::make_shared<const std::vector<CaxtorParticipant>>(
                                   co_await CaxtorReader::loadParticipants(m_path)),
                               sliceSize);
        case CaxtorRecordKind::Products:
            co_return streamOf(co_await products(), sliceSize);
        case CaxtorRecordKind::OpeningStock:
            co_return co_await openingStock(sliceSize);
        // Filters into a new list, leaving the shared product list whole for the other stages. The
        // absolute value keeps negative stock: -3 stays, 0.00005 is dropped.
        case CaxtorRecordKind::InitialStock: {
            auto all = co_await products();
            auto kept = std::make_shared<std::vector<CaxtorProduct>>();
            for (const CaxtorProduct &product : *all)
                if (std::fabs(product.stock_quantity) > 0.0001)
                    kept->push_back(product);
            co_return streamOf(std::shared_ptr<const std::vector<CaxtorProduct>>(kept), sliceSize);
        }
        case CaxtorRecordKind::StockEntries:
            co_return streamOf(co_await stockEntries(), sliceSize);
        case CaxtorRecordKind::StockAdjustments:
            co_return streamOf(co_await stockAdjustments(), sliceSize);
        case CaxtorRecordKind::Sales:
            co_return streamOf(co_await sales(), sliceSize);
        case CaxtorRecordKind::Photos:
            co_return streamOf(std::make_shared<const std::vector<CaxtorPhoto>>(
                                   co_await CaxtorReader::loadPhotos(m_path)),
                               sliceSize);
        }
        // Reached only by a value outside the enumerators; the caller then gets a null stream.
        co_return std::shared_ptr<CaxtorSliceStream>();
    }

private:
    // The records are const because the cache and the streams point at the same vector; changing
    // one in place would alter what another stage sends.
    template <class Record> using Shared = std::shared_ptr<const std::vector<Record>>;

    // Products, entries, adjustments and sales are read once and reused across stages.
    QCoro::Task<Shared<CaxtorProduct>> products() {
        // Null means not loaded yet. An empty list is still a non-null pointer and is not read
        // twice, while a load that throws leaves the pointer null, so the next call tries again.
        // The three functions below work the same way.
        if (!m_products)
            m_products = std::make_shared<const std::vector<CaxtorProduct>>(
                co_await CaxtorReader::loadProducts(m_path));
        co_return m_products;
    }
    QCoro::Task<Shared<CaxtorStockEntry>> stockEntries() {
        if (!m_entries)
            m_entries = std::make_shared<const std::vector<CaxtorStockEntry>>(
                co_await CaxtorReader::loadStockEntries(m_path));
        co_return m_entries;
    }
    QCoro::Task<Shared<CaxtorStockAdjustment>> stockAdjustments() {
        if (!m_adjustments)
            m_adjustments = std::make_shared<const std::vector<CaxtorStockAdjustment>>(
                co_await CaxtorReader::loadStockAdjustments(m_path));
        co_return m_adjustments;
    }
    QCoro::Task<Shared<CaxtorSale>> sales() {
        if (!m_sales)
            m_sales = std::make_shared<const std::vector<CaxtorSale>>(
                co_await CaxtorReader::loadSales(m_path));
        co_return m_sales;
    }

    // Works backwards from the present stock: opening = stock - (entries + adjustments - sales).
    // With stock 7, entries 10, an adjustment of -1 and 4 sold, the balance is 5 and the opening
    // quantity 2.
    QCoro::Task<std::shared_ptr<CaxtorSliceStream>> openingStock(int sliceSize) {
        auto all = co_await products();
        auto entries = co_await stockEntries();
        auto adjustments = co_await stockAdjustments();
        auto soldOrBought = co_await sales();

        // Net movement per product id; operator[] starts a new id at 0, so the order of the three
        // passes does not matter for which ids are present.
        std::unordered_map<std::string, double> balance;
        for (const CaxtorStockEntry &entry : *entries)
            for (const CaxtorStockEntryItem &item : entry.items)
                balance[item.product_legacy_id] += item.quantity;
        // Adjustments are added with the sign they carry, so a negative one lowers the balance.
        for (const CaxtorStockAdjustment &adjustment : *adjustments)
            balance[adjustment.product_legacy_id] += adjustment.quantity;
        for (const CaxtorSale &sale : *soldOrBought) {
            // A cancelled sale is left out whole, whatever its items say; in a sale that stands,
            // single cancelled items are left out below.
            if (sale.is_cancelled)
                continue;
            for (const CaxtorSaleItem &item : sale.items)
                if (!item.is_cancelled)
                    balance[item.product_legacy_id] -= item.quantity;
        }

        // Keeps the product's index instead of a copy, which is why the writer below must capture
        // the product list along with the openings.
        struct Opening {
            std::size_t product;
            double quantity;
        };
        auto openings = std::make_shared<std::vector<Opening>>();
        for (std::size_t i = 0; i < all->size(); ++i) {
            const CaxtorProduct &product = (*all)[i];
            // A product without movements is not in the map, and its whole present stock counts as
            // opening. Movements of an id that no product has yield no record.
            const auto found = balance.find(product.legacy_id);
            const double opening =
                product.stock_quantity - (found == balance.end() ? 0.0 : found->second);
            // The tolerance hides the residue of summing doubles, such as 0.1 + 0.2 - 0.3. It is
            // tested before rounding, and what passes cannot round to zero: 0.00012 is sent as
            // 0.0001.
            if (std::fabs(opening) > 0.0001)
                openings->push_back({i, roundedToFourDecimals(opening)});
        }
        // The stream counts openings, not products, so total() matches the records really sent.
        co_return std::make_shared<ListSliceStream>(
            openings->size(), sliceSize, [all, openings](std::size_t i, JsonTextWriter &writer) {
                const Opening &opening = (*openings)[i];
                writer.beginObject();
                // Writes the product's fields without opening an object of its own, so the extra
                // key lands in the same object.
                writeRecordFields(writer, (*all)[opening.product]);
                writer.key("opening_quantity");
                writer.number(opening.quantity);
                writer.endObject();
            });
    }

    QString m_path;
    Shared<CaxtorProduct> m_products;
    Shared<CaxtorStockEntry> m_entries;
    Shared<CaxtorStockAdjustment> m_adjustments;
    Shared<CaxtorSale> m_sales;
};

} // namespace

// The path is taken by value so that the coroutine owns it however long the caller's string lives.
QCoro::Task<std::shared_ptr<CaxtorImportReading>> CaxtorImportReading::open(QString path) {
    // The list readers open the file per list; their failures arrive with the lists.
    co_return std::make_shared<ListImportReading>(std::move(path));
}
