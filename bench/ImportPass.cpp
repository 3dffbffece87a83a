/*
 * Runs the reading side of an import and measures it phase by phase. ImportPass::run starts a Pass
 * as a coroutine and spins a local event loop until it has finished or failed. The Pass builds the
 * preview body, opens one reading and pulls the slices of each stage from it in turn, with the
 * catalogs after the participants. begin(), send() and end() must come in that order, because they
 * share the phase being filled. When bodies are checked, the list readers supply the records to
 * compare with.
 */
#include "ImportPass.h"

#include "pos_import/CaxtorImportReading.h"
#include "pos_import/CaxtorReader.h"
#include "service/Json.h"

#include <QEventLoop>
#include <chrono>
#include <cmath>
#include <exception>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Every body of a run carries the batch number that the service gave in stage 1.
constexpr int kBatchId = 1;

using Clock = std::chrono::steady_clock;

// Of the whole process: the reading's worker thread included.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ru_maxrss is in kilobytes on Linux and never falls, so a phase's figure includes the peaks of
// the phases before it.
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentRssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    // The second field counts resident pages: with pages of 4096 bytes, 1000 of them give 1000 * 4
    // = 4000 KB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The sliced stages of an import with movements, in order, with their slice sizes.
struct Stage {
    const char *name;
    CaxtorRecordKind kind;
    // Name of the array in the request body; products and opening stock share one, so it does not
    // identify the stage.
    const char *key;
    int sliceSize;
};

const Stage stages[] = {
    {"participants", CaxtorRecordKind::Participants, "participants", 200},
    {"products", CaxtorRecordKind::Products, "products", 150},
    {"opening stock", CaxtorRecordKind::OpeningStock, "products", 150},
    {"stock entries", CaxtorRecordKind::StockEntries, "entries", 80},
    {"stock adjustments", CaxtorRecordKind::StockAdjustments, "adjustments", 120},
    {"sales", CaxtorRecordKind::Sales, "sales", 100},
    {"photos", CaxtorRecordKind::Photos, "photos", 30},
};

template <typename Record> Json jsonArray(const std::vector<Record> &records) {
    Json list = Json::array();
    for (const auto &record : records)
        list.push_back(record.toJson());
    return list;
}

// The opening stock computed from whole lists, independently of the reading's own pass.
Json openingStockFromLists(const QString &path) {
    // Net movement per product. With 10 in stock now, entries of 12, adjustments of -1 and sales
    // of 5, the balance is 6 and the product opened with 4.
    std::map<std::string, double> balance;
    for (const auto &entry : CaxtorReader::readStockEntries(path))
        for (const auto &item : entry.items)
            balance[item.product_legacy_id] += item.quantity;
    for (const auto &adjustment : CaxtorReader::readStockAdjustments(path))
        balance[adjustment.product_legacy_id] += adjustment.quantity;
    // Cancelled sales, and cancelled items of valid sales, leave the balance as it is.
    for (const auto &sale : CaxtorReader::readSales(path))
        if (!sale.is_cancelled)
            for (const auto &item : sale.items)
                if (!item.is_cancelled)
                    balance[item.product_legacy_id] -= item.quantity;
    Json list = Json::array();
    for (const auto &product : CaxtorReader::readProducts(path)) {
        // A product without movements gets a balance of 0 from the map, so its whole stock counts
        // as opening stock.
        const double opening = product.stock_quantity - balance[product.legacy_id];
        if (std::fabs(opening) <= 0.0001)
            continue;
        Json object = product.toJson();
        // Rounding to four decimals drops the noise of summing doubles, which would show in the
        // compared text: 0.30000000000000004 becomes 0.3.
        object["opening_quantity"] = QString::number(opening, 'f', 4).toDouble();
        list.push_back(std::move(object));
    }
    return list;
}

// The list readers' records of one stage, as JSON values.
Json expectedList(const QString &path, CaxtorRecordKind kind) {
    using namespace CaxtorReader;
    switch (kind) {
    case CaxtorRecordKind::Participants:
        return jsonArray(readParticipants(path));
    case CaxtorRecordKind::Products:
        return jsonArray(readProducts(path));
    case CaxtorRecordKind::OpeningStock:
        return openingStockFromLists(path);
    case CaxtorRecordKind::InitialStock:
        break;
    case CaxtorRecordKind::StockEntries:
        return jsonArray(readStockEntries(path));
    case CaxtorRecordKind::StockAdjustments:
        return jsonArray(readStockAdjustments(path));
    case CaxtorRecordKind::Sales:
        return jsonArray(readSales(path));
    case CaxtorRecordKind::Photos:
        return jsonArray(readPhotos(path));
    }
    // InitialStock ends here; it is not among the stages, so a pass does not ask for it.
    throw std::logic_error("no list for this kind");
}

// Good for one run: result gathers the phases as they end, and run() below moves it out.
class Pass {
public:
    Pass(QString path, bool checkBodies, int pauseMs)
        : path_(std::move(path))
        , checkBodies_(checkBodies)
        , pauseMs_(pauseMs) {}

    ImportPassResult result;

    QCoro::Task<> run() {
        const auto start = Clock::now();
        const double cpuAtStart = cpuSeconds();

        // Stage 1: the company and counts of the screen's reading go into the start request.
        begin("preview + start");
        {
            const CaxtorPreview preview = CaxtorReader::readPreview(path_);
            Json body;
            body["source_file"] = path_.toStdString();
            body["company"] = preview.company.toJson();
            body["counts"] = preview.countsJson();
            send(body.dump());
        }
        end(1);

        begin("open");
        // Coroutines are awaited as named tasks: g++ 12 destroyed a temporary of a co_await
        // expression once too often (AddressSanitizer).
        QCoro::Task<std::shared_ptr<CaxtorImportReading>> opening =
            CaxtorImportReading::open(path_);
        std::shared_ptr<CaxtorImportReading> reading = co_await opening;
        end(0);

        for (const Stage &stage : stages) {
            QCoro::Task<> sending = sendStage(*reading, stage);
            co_await sending;
            // Stage 4, groups and subgroups in one request, comes after the participants.
            if (stage.kind == CaxtorRecordKind::Participants) {
                begin("catalogs");
                QCoro::Task<CaxtorCatalogs> catalogsRead = reading->catalogs();
                const CaxtorCatalogs catalogs = co_await catalogsRead;
                Json body;
                body["batch_id"] = kBatchId;
                body["categories"] = jsonArray(catalogs.categories);
                body["subcategories"] = jsonArray(catalogs.subcategories);
                send(body.dump());
                end(catalogs.categories.size() + catalogs.subcategories.size());
            }
        }
        // Gives up this reference before the totals are taken, so the time that letting go takes
        // here is counted.
        reading.reset();

        result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.cpuSeconds = cpuSeconds() - cpuAtStart;
    }

private:
    // Sends one list as the import does: a request per slice.
    QCoro::Task<> sendStage(CaxtorImportReading &reading, const Stage &stage) {
        Json expected;
        // Read before begin(), so the list readers' work stays out of the phase's figures, though
        // it does count in the totals of the pass.
        if (checkBodies_)
            expected = expectedList(path_, stage.kind);
        begin(stage.name);
        // Each slice comes as its whole request body, as in the import.
        CaxtorSliceFrame frame;
        // For sales the body becomes {"batch_id":1,"sales": followed by the slice's array and the
        // closing brace.
        frame.before = "{\"batch_id\":" + std::to_string(kBatchId) + ",\"" + stage.key + "\":";
        frame.after = "}";
        QCoro::Task<std::shared_ptr<CaxtorSliceStream>> opening =
            reading.stream(stage.kind, stage.sliceSize, std::move(frame));
        const std::shared_ptr<CaxtorSliceStream> stream = co_await opening;
        std::size_t records = 0;
        while (true) {
            QCoro::Task<std::optional<CaxtorSlice>> nextSlice = stream->next();
            std::optional<CaxtorSlice> slice = co_await nextSlice;
            if (!slice)
                break;
            // Refers to the text inside the slice, so checking and sending must be over before
            // giveBack() moves the string away.
            const std::string &body = slice->json;
            if (checkBodies_)
                check(body, expected, records, slice->records, stage.key);
            // Added only after the check, which needs the count before this slice as the index of
            // its first record.
            records += static_cast<std::size_t>(slice->records);
            send(body);
            stream->giveBack(std::move(slice->json));
        }
        if (records != static_cast<std::size_t>(stream->total()))
            throw std::runtime_error(std::string(stage.name) + ": " + std::to_string(records) +
                                     " records sent, total() said " +
                                     std::to_string(stream->total()));
        // The check of each body sees only slices that arrived; records missing at the end of the
        // stream show up here.
        if (checkBodies_ && records != expected.size())
            throw std::runtime_error(std::string(stage.name) + ": " + std::to_string(records) +
                                     " records sent, the list has " +
                                     std::to_string(expected.size()));
        end(records);
    }

    // Rebuilds the body from expected[first] onwards: a third sales slice of 50 records has first
    // = 200 and is compared with records 200 to 249. A stream with more records than the list gets
    // a shorter reference, and so a mismatch, instead of an index out of range.
    void check(const std::string &body, const Json &expected, std::size_t first, int count,
               const char *key) const {
        Json list = Json::array();
        for (std::size_t i = first; i < first + count && i < expected.size(); ++i)
            list.push_back(expected[i]);
        Json reference;
        reference["batch_id"] = kBatchId;
        reference[key] = std::move(list);
        // Compared as text, so key order and number formatting must match too. The message adds 1
        // because send() has not yet counted this request.
        if (body != reference.dump())
            throw std::runtime_error("request " + std::to_string(current_.requests + 1) + " of \"" +
                                     current_.name +
                                     "\" differs from the dump() of the list readers' records");
    }

    void begin(const char *name) {
        // Replacing the whole phase sets its counters to zero, since send() only adds to them.
        current_ = ImportPhase{};
        current_.name = name;
        phaseStart_ = Clock::now();
        phaseCpu_ = cpuSeconds();
    }

    void end(std::size_t records) {
        current_.records = records;
        current_.cpuSeconds = cpuSeconds() - phaseCpu_;
        current_.wallSeconds = std::chrono::duration<double>(Clock::now() - phaseStart_).count();
        current_.rssKbAfter = currentRssKb();
        current_.peakRssKbAfter = peakRssKb();
        // A phase reaches the result only here; one that throws midway leaves no entry.
        result.phases.push_back(current_);
    }

    void send(const std::string &body) {
        current_.bodyBytes += body.size();
        ++current_.requests;
        // Blocks the thread, so the pause adds to wall time but hardly to processor time: 100
        // requests at 5 ms add at least 0.5 s.
        if (pauseMs_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
    }

    QString path_;
    bool checkBodies_;
    int pauseMs_;
    ImportPhase current_;
    Clock::time_point phaseStart_;
    double phaseCpu_ = 0;
};

// Nobody awaits this outermost task, so an exception is handed over through the pointer for run()
// to rethrow. The pointers lead to locals of run(), which stays in its frame until done is set.
QCoro::Task<> runInto(Pass *pass, std::exception_ptr *failure, bool *done, QEventLoop *loop) {
    try {
        QCoro::Task<> running = pass->run();
        co_await running;
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
    // Does nothing if the loop is not running yet; done covers that case.
    loop->quit();
}

} // namespace

namespace ImportPass {

ImportPassResult run(const QString &path, bool checkBodies, int pauseMs) {
    Pass pass(path, checkBodies, pauseMs);
    QEventLoop loop;
    std::exception_ptr failure;
    bool done = false;
    QCoro::Task<> running = runInto(&pass, &failure, &done, &loop);
    // The task starts at once and may finish without suspending. Its quit() would then have come
    // before exec(), which would wait forever.
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(pass.result);
}

} // namespace ImportPass
