#include "ImportPass.h"

#include "pos_import/CaxtorReader.h"
#include "pos_import/JsonTextWriter.h"
#include "pos_import/RecordJson.h"
#include "service/Json.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Every body of a run carries the batch number that the service gave in stage 1.
constexpr int kBatchId = 1;

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentRssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

template <typename T> void release(std::vector<T> &list) {
    std::vector<T>().swap(list);
}

class Pass {
public:
    ImportPassResult result;

    // Runs one phase and records its cost; `work` returns the phase's record count.
    template <typename Work> void phase(const char *name, Work &&work) {
        ImportPhase phase;
        phase.name = name;
        current_ = &phase;
        const auto start = Clock::now();
        const double cpuAtStart = cpuSeconds();
        phase.records = work();
        phase.cpuSeconds = cpuSeconds() - cpuAtStart;
        phase.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        current_ = nullptr;
        phase.rssKbAfter = currentRssKb();
        phase.peakRssKbAfter = peakRssKb();
        result.phases.push_back(std::move(phase));
    }

    // Builds one request body per slice of `size` of the `count` records as the import sends
    // it: {"batch_id":..., key:[...]}, `write(writer, i)` writing record i. When bodies are
    // checked, `object(i)` gives record i as a JSON value and the text must equal the dump()
    // of the same body built from those values.
    template <typename Write, typename Object>
    std::size_t sendInSlices(const char *key, std::size_t count, std::size_t size, Write &&write,
                             Object &&object) {
        for (std::size_t s = 0; s < count; s += size) {
            const std::size_t end = std::min(s + size, count);
            std::string text;
            JsonTextWriter writer(text);
            writer.beginObject();
            writer.key("batch_id");
            writer.integer(kBatchId);
            writer.key(key);
            writer.beginArray();
            for (std::size_t i = s; i < end; ++i)
                write(writer, i);
            writer.endArray();
            writer.endObject();
            if (checkBodies_) {
                Json list = Json::array();
                for (std::size_t i = s; i < end; ++i)
                    list.push_back(object(i));
                Json body;
                body["batch_id"] = kBatchId;
                body[key] = std::move(list);
                check(text, body);
            }
            sendText(text);
        }
        return count;
    }

    void send(const Json &body) { sendText(body.dump()); }

    void sendText(const std::string &text) {
        current_->bodyBytes += text.size();
        ++current_->requests;
    }

    bool checkBodies_ = false;

private:
    void check(const std::string &text, const Json &body) const {
        if (text != body.dump())
            throw std::runtime_error("request " + std::to_string(current_->requests + 1) +
                                     " of \"" + current_->name +
                                     "\" differs from the dump() of the same body");
    }

    ImportPhase *current_ = nullptr;
};

// The stock each product had before the imported movements, as the opening-stock stage sends it.
std::vector<std::pair<std::size_t, double>> openingStock(
    const std::vector<CaxtorProduct> &products, const std::vector<CaxtorStockEntry> &entries,
    const std::vector<CaxtorStockAdjustment> &adjustments, const std::vector<CaxtorSale> &sales) {
    std::unordered_map<std::string, double> balance;
    for (const auto &entry : entries)
        for (const auto &item : entry.items)
            balance[item.product_legacy_id] += item.quantity;
    for (const auto &adjustment : adjustments)
        balance[adjustment.product_legacy_id] += adjustment.quantity;
    for (const auto &sale : sales)
        if (!sale.is_cancelled)
            for (const auto &item : sale.items)
                if (!item.is_cancelled)
                    balance[item.product_legacy_id] -= item.quantity;
    std::vector<std::pair<std::size_t, double>> opening;
    for (std::size_t i = 0; i < products.size(); ++i) {
        const auto found = balance.find(products[i].legacy_id);
        const double value =
            products[i].stock_quantity - (found == balance.end() ? 0.0 : found->second);
        if (std::fabs(value) <= 0.0001)
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "%.4f", value);
        opening.emplace_back(i, std::strtod(text, nullptr));
    }
    return opening;
}

template <typename Record> Json jsonArray(const std::vector<Record> &records) {
    Json list = Json::array();
    for (const auto &record : records)
        list.push_back(record.toJson());
    return list;
}

} // namespace

namespace ImportPass {

ImportPassResult run(const QString &path, bool checkBodies) {
    Pass pass;
    pass.checkBodies_ = checkBodies;
    const auto start = Clock::now();
    const double cpuAtStart = cpuSeconds();

    // Stage 1: the company and counts of the reading go into the start request.
    pass.phase("read preview + start", [&] {
        const CaxtorPreview preview = CaxtorReader::readPreview(path);
        Json body;
        body["source_file"] = path.toStdString();
        body["company"] = preview.company.toJson();
        body["counts"] = preview.countsJson();
        pass.send(body);
        return std::size_t{1};
    });

    // Stage 3.
    std::vector<CaxtorParticipant> participants;
    pass.phase("read participants", [&] {
        participants = CaxtorReader::readParticipants(path);
        return participants.size();
    });
    pass.phase("send participants", [&] {
        return pass.sendInSlices(
            "participants", participants.size(), 200,
            [&](JsonTextWriter &writer, std::size_t i) { participants[i].writeJson(writer); },
            [&](std::size_t i) { return participants[i].toJson(); });
    });
    release(participants);

    // Stage 4: groups and subgroups in one request.
    pass.phase("read+send catalogs", [&] {
        const CaxtorCatalogs catalogs = CaxtorReader::readCatalogs(path);
        Json body;
        body["batch_id"] = kBatchId;
        body["categories"] = jsonArray(catalogs.categories);
        body["subcategories"] = jsonArray(catalogs.subcategories);
        pass.send(body);
        return catalogs.categories.size() + catalogs.subcategories.size();
    });

    // Stage 5; the products stay for the opening stock of stage 6.
    std::vector<CaxtorProduct> products;
    pass.phase("read products", [&] {
        products = CaxtorReader::readProducts(path);
        return products.size();
    });
    pass.phase("send products", [&] {
        return pass.sendInSlices(
            "products", products.size(), 150,
            [&](JsonTextWriter &writer, std::size_t i) { products[i].writeJson(writer); },
            [&](std::size_t i) { return products[i].toJson(); });
    });

    // Stage 6: the three movement lists are read here and kept for stages 7 to 9.
    std::vector<CaxtorStockEntry> entries;
    std::vector<CaxtorStockAdjustment> adjustments;
    std::vector<CaxtorSale> sales;
    pass.phase("read entries", [&] {
        entries = CaxtorReader::readStockEntries(path);
        return entries.size();
    });
    pass.phase("read adjustments", [&] {
        adjustments = CaxtorReader::readStockAdjustments(path);
        return adjustments.size();
    });
    pass.phase("read sales", [&] {
        sales = CaxtorReader::readSales(path);
        return sales.size();
    });
    pass.phase("send opening stock", [&] {
        const auto opening = openingStock(products, entries, adjustments, sales);
        return pass.sendInSlices(
            "products", opening.size(), 150,
            [&](JsonTextWriter &writer, std::size_t i) {
                writer.beginObject();
                writeRecordFields(writer, products[opening[i].first]);
                writer.key("opening_quantity");
                writer.number(opening[i].second);
                writer.endObject();
            },
            [&](std::size_t i) {
                Json object = products[opening[i].first].toJson();
                object["opening_quantity"] = opening[i].second;
                return object;
            });
    });
    release(products);

    // Stages 7 to 9, each list freed once sent.
    pass.phase("send entries", [&] {
        return pass.sendInSlices(
            "entries", entries.size(), 80,
            [&](JsonTextWriter &writer, std::size_t i) { entries[i].writeJson(writer); },
            [&](std::size_t i) { return entries[i].toJson(); });
    });
    release(entries);
    pass.phase("send adjustments", [&] {
        return pass.sendInSlices(
            "adjustments", adjustments.size(), 120,
            [&](JsonTextWriter &writer, std::size_t i) { adjustments[i].writeJson(writer); },
            [&](std::size_t i) { return adjustments[i].toJson(); });
    });
    release(adjustments);
    pass.phase("send sales", [&] {
        return pass.sendInSlices(
            "sales", sales.size(), 100,
            [&](JsonTextWriter &writer, std::size_t i) { sales[i].writeJson(writer); },
            [&](std::size_t i) { return sales[i].toJson(); });
    });
    release(sales);

    // Stage 10.
    std::vector<CaxtorPhoto> photos;
    pass.phase("read photos", [&] {
        photos = CaxtorReader::readPhotos(path);
        return photos.size();
    });
    pass.phase("send photos", [&] {
        return pass.sendInSlices(
            "photos", photos.size(), 30,
            [&](JsonTextWriter &writer, std::size_t i) { photos[i].writeJson(writer); },
            [&](std::size_t i) { return photos[i].toJson(); });
    });
    release(photos);

    pass.result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    pass.result.cpuSeconds = cpuSeconds() - cpuAtStart;
    return std::move(pass.result);
}

} // namespace ImportPass
