#include "pos_import/CaxtorImportReading.h"

#include "core/BackgroundRelease.h"
#include "core/Base64.h"
#include "core/JsonTextWriter.h"
#include "core/RecordJson.h"
#include "core/WorkerTask.h"
#include "pos_import/CaxtorCursors.h"
#include "pos_import/CaxtorQueries.h"
#include "pos_import/CaxtorQueryCheck.h"
#include "pos_import/CaxtorReader.h"
#include "pos_import/CaxtorStockBalance.h"
#include "pos_import/CopyMapping.h"
#include "pos_import/DatabaseCopy.h"
#include "pos_import/LegacyValues.h"
#include "pos_import/SqlConnection.h"
#include "service/Failure.h"

#include <QDir>
#include <QException>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <qcorofuture.h>
#include <utility>
#include <vector>

namespace {

// The run's SQLite work: one thread, one connection, one read transaction. Tasks run one at
// a time in the order they were queued, so statements are finalised before the connection
// closes as long as their release is queued first.
class Worker {
public:
    Worker() {
        m_pool.setMaxThreadCount(1);
        m_pool.setExpiryTimeout(-1); // the same thread for the whole run
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;
    // Waits for the worker's thread: never on the event loop (see shared()).
    ~Worker() {
        m_pool.start([this] { close(); });
        m_pool.waitForDone();
    }

    // A worker whose last owner lets it go without waiting: closing the connection and
    // removing the copy touch the disk, so they end on the release thread.
    static std::shared_ptr<Worker> shared(CaxtorReadingOptions options) {
        auto *worker = new Worker;
        worker->m_beforeRemovingCopy = std::move(options.beforeRemovingCopy);
        worker->m_maxBodyBytes = options.maxBodyBytes;
        return std::shared_ptr<Worker>(
            worker, [](Worker *ending) { releaseInBackground([ending] { delete ending; }); });
    }

    template <class Work> auto run(Work work) {
        return QtConcurrent::run(&m_pool, std::move(work));
    }
    void post(std::function<void()> work) { m_pool.start(std::move(work)); }

    // Worker thread only.
    void open(const QString &path, const CaxtorReadingOptions &options) {
        CaxtorReader::requireDatabaseFile(path);
        std::optional<SqlConnection> file(openSnapshot(path));
        if (!inWriteAheadLog(*file)) {
            const QString folder = QDir::tempPath();
            const qint64 available =
                options.freeBytes ? options.freeBytes(folder) : freeBytesIn(folder);
            if (!roomForDatabaseCopy(QFileInfo(path).size(), available)) {
                m_notice = QStringLiteral("Sem espaco livre para uma copia temporaria da base; a "
                                          "importacao le o arquivo diretamente.");
            } else {
                bool released = false;
                try {
                    m_copy = DatabaseCopy::make(path, [&] {
                        file->execute("COMMIT"); // the file is free again
                        released = true;
                    });
                } catch (const Failure &failure) {
                    m_notice = QStringLiteral("Nao foi possivel copiar a base para uma pasta "
                                              "temporaria (%1); a importacao le o arquivo "
                                              "diretamente.")
                                   .arg(failure.displayText());
                }
                if (!m_copy) {
                    // Closing the copy's own handle on the file may have let go of this
                    // connection's lock: the reading takes the file's state again.
                    if (!released)
                        file->execute("COMMIT");
                    file.reset();
                    file.emplace(openSnapshot(path));
                }
            }
        }
        if (!m_copy) {
            m_connection.emplace(std::move(*file));
        } else {
            file.reset();
            m_connection.emplace(openSnapshot(m_copy->path()));
            mapDatabaseCopy(*m_connection);
        }
        // No value a request body could not carry is read into memory.
        m_connection->limitValueBytes(m_maxBodyBytes);
    }
    SqlConnection &connection() { return *m_connection; }
    ChildLinks &childLinks() { return m_childLinks; }
    // Set by open().
    const QString &notice() const { return m_notice; }
    bool readsCopy() const { return m_copy != nullptr; }
    // Waits for the copy's digest.
    QString sourceHash() const { return m_copy ? m_copy->sha256() : QString(); }
    std::size_t maxBodyBytes() const { return m_maxBodyBytes; }

private:
    // A connection inside a read transaction that has taken its snapshot: the state of the
    // file as it is now, which every later statement of the transaction sees.
    static SqlConnection openSnapshot(const QString &path) {
        SqlConnection connection = SqlConnection::openReadOnly(path);
        connection.execute("BEGIN");
        connection.execute("SELECT COUNT(*) FROM sqlite_master");
        return connection;
    }

    static bool inWriteAheadLog(SqlConnection &connection) {
        SqlStatement mode = connection.prepare("PRAGMA journal_mode");
        return mode.step() && mode.sqliteText(0) == "wal";
    }

    void close() {
        if (m_connection) {
            try {
                m_connection->execute("COMMIT");
            } catch (...) {
                // Nothing was written; closing ends the transaction anyway.
            }
            m_connection.reset();
        }
        if (m_copy && m_beforeRemovingCopy)
            m_beforeRemovingCopy();
        m_copy.reset(); // after its connection is closed
    }

    QThreadPool m_pool;
    std::unique_ptr<DatabaseCopy> m_copy;
    std::function<void()> m_beforeRemovingCopy;
    std::size_t m_maxBodyBytes = JsonTextWriter::kMaxBodyBytes;
    QString m_notice;
    std::optional<SqlConnection> m_connection;
    // Answers for the run's read transaction, asked for by the first stage that needs them.
    ChildLinks m_childLinks;
};

// The futures are awaited as named variables through awaitWorker, which gives a failure back
// as the worker raised it: g++ 12 destroyed a temporary future of a co_await expression once
// too often, AddressSanitizer showed.

// Writes the records of one list into a JSON array, on the worker thread.
class SliceSource {
public:
    virtual ~SliceSource() = default;
    // Appends up to `limit` records to the open array; returns how many.
    virtual int write(JsonTextWriter &writer, int limit) = 0;
};

// Records of one cursor, each written by `writeOne`, which may skip a record by returning false.
template <class Cursor> class CursorSource : public SliceSource {
public:
    using Record = typename decltype(std::declval<Cursor &>().next())::value_type;
    using WriteOne = std::function<bool(const Record &, JsonTextWriter &)>;

    explicit CursorSource(Cursor cursor, WriteOne writeOne = writeWhole)
        : m_cursor(std::move(cursor))
        , m_writeOne(std::move(writeOne)) {}

    int write(JsonTextWriter &writer, int limit) override {
        int written = 0;
        while (written < limit) {
            const auto record = m_cursor.next();
            if (!record)
                break;
            if (m_writeOne(*record, writer))
                ++written;
        }
        return written;
    }

private:
    static bool writeWhole(const Record &record, JsonTextWriter &writer) {
        record.writeJson(writer);
        return true;
    }

    Cursor m_cursor;
    WriteOne m_writeOne;
};

// Photos written from their rows, each blob encoded straight into the slice's text.
class PhotoSource : public SliceSource {
public:
    PhotoSource(SqlConnection &connection, std::size_t maxBodyBytes)
        : m_statement(connection.prepare(caxtor_queries::photosWithin)) {
        m_statement.bind(1, std::int64_t(maxBodyBytes));
    }

    // A slice ends early before a photo that would take its body past the limit; that photo
    // opens the next slice. One photo too large for any body stops the stage, naming it; one
    // larger than a whole body is refused so without its bytes being read.
    int write(JsonTextWriter &writer, int limit) override {
        int written = 0;
        while (written < limit) {
            if (!m_pending && !m_statement.step())
                break;
            m_pending = true;
            const SqlRow row = m_statement.row();
            std::size_t needed = CaxtorPhoto::mostBytesOf(row);
            if (const SqlValue unread = row["foto_bytes_unread"];
                unread.type == SqlValue::Type::Integer)
                needed += base64Length(std::size_t(unread.integer));
            if (needed > writer.room()) {
                if (written > 0)
                    break;
                throw Failure::program(CaxtorPhoto::tooLargeText(legacy::text(row["id_prod_foto"]),
                                                                 legacy::text(row["id_produto"]),
                                                                 writer.limitBytes()));
            }
            m_pending = false;
            if (CaxtorPhoto::writeRow(row, writer))
                ++written;
        }
        return written;
    }

private:
    SqlStatement m_statement;
    // The statement's row is a photo still to be written.
    bool m_pending = false;
};

// Products with an opening stock, each with "opening_quantity" after its own keys.
std::unique_ptr<SliceSource> openingStockSource(SqlConnection &connection,
                                                std::shared_ptr<const CaxtorStockBalance> balance) {
    return std::make_unique<CursorSource<ProductCursor>>(
        ProductCursor(connection), [balance](const CaxtorProduct &product, JsonTextWriter &writer) {
            const auto opening =
                balance->openingQuantity(product.legacy_id, product.stock_quantity);
            if (!opening)
                return false;
            writer.beginObject();
            writeRecordFields(writer, product);
            writer.key("opening_quantity");
            writer.number(*opening);
            writer.endObject();
            return true;
        });
}

// Products whose stock is not zero, as plain products.
std::unique_ptr<SliceSource> initialStockSource(SqlConnection &connection) {
    return std::make_unique<CursorSource<ProductCursor>>(
        ProductCursor(connection), [](const CaxtorProduct &product, JsonTextWriter &writer) {
            if (!hasInitialStock(product.stock_quantity))
                return false;
            product.writeJson(writer);
            return true;
        });
}

// The products of the products query that pass `keep(legacy id, stock)`.
template <class Keep> std::int64_t countProducts(SqlConnection &connection, Keep &&keep) {
    SqlStatement stock = connection.prepare(caxtor_queries::productStock);
    std::int64_t total = 0;
    while (stock.step())
        if (keep(legacy::text(stock.value(0)), legacy::decimal(stock.value(1))))
            ++total;
    return total;
}

struct OpenedSource {
    std::int64_t total = 0;
    std::unique_ptr<SliceSource> source;
};

OpenedSource openSource(SqlConnection &connection, ChildLinks &links, CaxtorRecordKind kind,
                        std::size_t maxBodyBytes) {
    namespace q = caxtor_queries;
    using CaxtorReader::scalar;
    switch (kind) {
    case CaxtorRecordKind::Participants:
        return {scalar(connection, q::participantsCount),
                std::make_unique<CursorSource<ParticipantCursor>>(ParticipantCursor(connection))};
    case CaxtorRecordKind::Products:
        return {scalar(connection, q::productsCount),
                std::make_unique<CursorSource<ProductCursor>>(ProductCursor(connection))};
    case CaxtorRecordKind::OpeningStock: {
        auto balance =
            std::make_shared<const CaxtorStockBalance>(CaxtorStockBalance::read(connection, links));
        const std::int64_t total =
            countProducts(connection, [&](const std::string &id, double stock) {
                return balance->openingQuantity(id, stock).has_value();
            });
        return {total, openingStockSource(connection, std::move(balance))};
    }
    case CaxtorRecordKind::InitialStock:
        return {countProducts(connection, [](const std::string &,
                                             double stock) { return hasInitialStock(stock); }),
                initialStockSource(connection)};
    case CaxtorRecordKind::StockEntries: {
        const bool byText = links.entriesByText(connection);
        return {
            scalar(connection, byText ? q::stockEntriesCountByText : q::stockEntriesCount),
            std::make_unique<CursorSource<StockEntryCursor>>(StockEntryCursor(connection, byText))};
    }
    case CaxtorRecordKind::StockAdjustments:
        return {scalar(connection, q::stockAdjustmentsCount),
                std::make_unique<CursorSource<StockAdjustmentCursor>>(
                    StockAdjustmentCursor(connection))};
    case CaxtorRecordKind::Sales: {
        const bool byText = links.salesByText(connection);
        return {scalar(connection, q::salesCount),
                std::make_unique<CursorSource<SaleCursor>>(SaleCursor(connection, byText))};
    }
    case CaxtorRecordKind::Photos:
        return {scalar(connection, q::photosCount),
                std::make_unique<PhotoSource>(connection, maxBodyBytes)};
    }
    throw std::logic_error("unknown record kind");
}

// Slices are read a few at a time: a read that starts after the worker slept while a request
// was on the wire finds the processor's caches cold and costs about a third more than one
// that follows another read, so each wake-up of the worker reads up to this many bytes of
// slices in one go (at least one slice): at 8 MB a whole import wakes it about a hundred times
// and its reading costs about what a pass without pauses does (at 2 MB, a few per cent more).
// The stream holds the batch being sent, the next one being read and the spare texts: 24 MB
// at most, whatever the size of the database.
constexpr std::size_t batchBytes = 8 * 1024 * 1024;

// Consecutive slices of one list, then the end of the list or the failure that stopped the
// reading, if one came.
struct SliceBatch {
    std::deque<CaxtorSlice> slices;
    bool end = false;
    std::exception_ptr failure;
    // Room to reserve for the next slice's text.
    std::size_t expectedBytes = 0;
};

// Shared, so that the future never copies it.
using BatchResult = std::shared_ptr<SliceBatch>;

// Texts of sent slices, given back by the sender and taken by the worker for the next slices.
// The sender gives a text back after each request and the worker takes them while it reads
// the next batch, so a few texts at most wait here; beyond this room they are let go.
class SpareTexts {
public:
    void put(std::string text) {
        text.clear(); // keeps its room
        const std::lock_guard lock(m_mutex);
        if (m_bytes + text.capacity() > spareBytes)
            return;
        m_bytes += text.capacity();
        m_texts.push_back(std::move(text));
    }

    // An empty text with room already taken, or a new one.
    std::string take() {
        const std::lock_guard lock(m_mutex);
        if (m_texts.empty())
            return {};
        std::string text = std::move(m_texts.back());
        m_texts.pop_back();
        m_bytes -= text.capacity();
        return text;
    }

private:
    static constexpr std::size_t spareBytes = batchBytes;

    std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::size_t m_bytes = 0;
};

BatchResult readBatch(SliceSource &source, int sliceSize, const CaxtorSliceFrame &frame,
                      SpareTexts &spares, std::size_t expectedBytes, std::size_t maxBodyBytes) {
    auto batch = std::make_shared<SliceBatch>();
    std::size_t bytes = 0;
    try {
        for (;;) {
            CaxtorSlice slice;
            slice.json = spares.take();
            slice.json.reserve(expectedBytes);
            slice.json.append(frame.before);
            JsonTextWriter writer(slice.json, {maxBodyBytes - frame.after.size(), {}});
            writer.beginArray();
            slice.records = source.write(writer, sliceSize);
            writer.endArray();
            slice.json += frame.after;
            if (slice.records == 0) {
                batch->end = true;
                break;
            }
            // Slices of one list are alike: the next one gets room for the largest one so
            // far, so that its text is not moved while it grows.
            // A slice larger than a batch (one large photo) makes no room for later ones.
            const std::size_t size = slice.json.size();
            expectedBytes = std::max(expectedBytes, std::min(size + size / 4, batchBytes));
            bytes += size;
            batch->slices.push_back(std::move(slice));
            // The batch ends before the next slice would take it past its size.
            if (bytes + expectedBytes > batchBytes)
                break;
        }
    } catch (...) {
        // Raised when the stream reaches it, after the slices read before it.
        batch->failure = std::current_exception();
    }
    batch->expectedBytes = expectedBytes;
    return batch;
}

class SliceStream : public CaxtorSliceStream {
public:
    SliceStream(std::shared_ptr<Worker> worker, std::shared_ptr<SliceSource> source,
                std::int64_t total, int sliceSize, CaxtorSliceFrame frame)
        : m_worker(std::move(worker))
        , m_source(std::move(source))
        , m_total(total)
        , m_sliceSize(sliceSize)
        , m_frame(std::make_shared<const CaxtorSliceFrame>(std::move(frame))) {
        m_ahead = readAhead();
    }

    ~SliceStream() override {
        // The cursors' statements are finalised on the worker, before the connection closes.
        m_worker->post([source = std::move(m_source)]() mutable { source.reset(); });
    }

    std::int64_t total() const override { return m_total; }

    void giveBack(std::string text) override { m_spares->put(std::move(text)); }

    QCoro::Task<std::optional<CaxtorSlice>> next() override {
        if (m_done)
            co_return std::nullopt;
        if (!m_current || m_current->slices.empty()) {
            QFuture<BatchResult> reading = m_ahead;
            try {
                m_current = co_await awaitWorker(reading);
            } catch (...) {
                m_done = true;
                throw;
            }
            m_expectedBytes = m_current->expectedBytes;
            // The next batch is read while this one is sent.
            if (!m_current->end && !m_current->failure)
                m_ahead = readAhead();
        }
        if (!m_current->slices.empty()) {
            CaxtorSlice slice = std::move(m_current->slices.front());
            m_current->slices.pop_front();
            co_return slice;
        }
        m_done = true;
        if (m_current->failure)
            std::rethrow_exception(m_current->failure);
        co_return std::nullopt;
    }

private:
    QFuture<BatchResult> readAhead() {
        return m_worker->run([source = m_source, size = m_sliceSize, frame = m_frame,
                              spares = m_spares, bytes = m_expectedBytes,
                              most = m_worker->maxBodyBytes()] {
            return readBatch(*source, size, *frame, *spares, bytes, most);
        });
    }

    std::shared_ptr<Worker> m_worker;
    std::shared_ptr<SliceSource> m_source;
    std::int64_t m_total;
    int m_sliceSize;
    std::shared_ptr<const CaxtorSliceFrame> m_frame;
    std::shared_ptr<SpareTexts> m_spares = std::make_shared<SpareTexts>();
    std::size_t m_expectedBytes = 64 * 1024;
    BatchResult m_current;
    QFuture<BatchResult> m_ahead;
    bool m_done = false;
};

class ImportReading : public CaxtorImportReading {
public:
    explicit ImportReading(std::shared_ptr<Worker> worker)
        : m_worker(std::move(worker)) {}

    // Written by the worker's open(), which has finished before the reading exists.
    QString notice() const override { return m_worker->notice(); }
    bool readsCopy() const override { return m_worker->readsCopy(); }
    QCoro::Task<QString> sourceHash() override {
        Worker *worker = m_worker.get();
        QFuture<QString> hashing = worker->run([worker] { return worker->sourceHash(); });
        co_return co_await awaitWorker(hashing);
    }

    QCoro::Task<> check(std::vector<CaxtorRecordKind> kinds) override {
        Worker *worker = m_worker.get();
        QFuture<void> checking = worker->run([worker, kinds = std::move(kinds)] {
            caxtor_check::prepareQueries(worker->connection(), kinds);
            caxtor_check::checkPages(worker->connection());
            if (std::find(kinds.begin(), kinds.end(), CaxtorRecordKind::Photos) != kinds.end())
                caxtor_check::checkPhotoSizes(worker->connection(), worker->maxBodyBytes());
        });
        co_await awaitWorker(checking);
    }

    QCoro::Task<CaxtorCatalogs> catalogs() override {
        Worker *worker = m_worker.get();
        QFuture<std::shared_ptr<CaxtorCatalogs>> reading = worker->run([worker] {
            return std::make_shared<CaxtorCatalogs>(
                CaxtorReader::readCatalogs(worker->connection()));
        });
        std::shared_ptr<CaxtorCatalogs> catalogs = co_await awaitWorker(reading);
        co_return std::move(*catalogs);
    }

    QCoro::Task<std::shared_ptr<CaxtorSliceStream>> stream(CaxtorRecordKind kind, int sliceSize,
                                                           CaxtorSliceFrame frame) override {
        if (sliceSize < 1)
            throw std::invalid_argument("slice size below 1");
        Worker *worker = m_worker.get();
        // The source is created and destroyed on the worker, like every SQLite object.
        struct Opened {
            std::int64_t total = 0;
            std::shared_ptr<SliceSource> source;
        };
        QFuture<std::shared_ptr<Opened>> opening = worker->run([worker, kind] {
            OpenedSource source = openSource(worker->connection(), worker->childLinks(), kind,
                                             worker->maxBodyBytes());
            return std::make_shared<Opened>(Opened{source.total, std::move(source.source)});
        });
        std::shared_ptr<Opened> opened = co_await awaitWorker(opening);
        co_return std::make_shared<SliceStream>(m_worker, std::move(opened->source), opened->total,
                                                sliceSize, std::move(frame));
    }

private:
    std::shared_ptr<Worker> m_worker;
};

} // namespace

QCoro::Task<std::shared_ptr<CaxtorImportReading>>
CaxtorImportReading::open(QString path, CaxtorReadingOptions options) {
    auto worker = Worker::shared(options);
    Worker *opening = worker.get();
    QFuture<void> opened = worker->run(
        [opening, path, options = std::move(options)] { opening->open(path, options); });
    co_await awaitWorker(opened);
    co_return std::make_shared<ImportReading>(std::move(worker));
}
