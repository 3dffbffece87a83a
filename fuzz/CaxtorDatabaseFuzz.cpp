// Whole legacy point-of-sale databases: the input is written to a file and every reader of
// the import opens it read-only. A reader may refuse a damaged file with the program's own
// failure; anything else escaping it, a crash or a hang is a finding.

#include "FuzzSupport.h"
#include "core/JsonTextWriter.h"
#include "pos_import/CaxtorReader.h"
#include "service/Failure.h"
#include "service/Json.h"

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

const QString &databasePath() {
    static QTemporaryDir folder;
    static const QString path = [] {
        FUZZ_CHECK(folder.isValid());
        return folder.filePath(QStringLiteral("fuzz.db"));
    }();
    return path;
}

// What SQLite may leave next to the file; a leftover would change how the next input reads.
void removeDatabase(const QString &path) {
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Every record is sent as JSON text; it must be the same text as the record's JSON value.
template <typename Record> std::size_t checkRecords(const std::vector<Record> &records) {
    for (const Record &record : records) {
        std::string text;
        JsonTextWriter writer(text);
        record.writeJson(writer);
        FUZZ_CHECK(text == record.toJson().dump());
    }
    return records.size();
}

// With TRASVIK_FUZZ_VERBOSE set, tells what each reader made of the input: handy to see
// whether a seed reaches the records at all.
const bool verbose = qEnvironmentVariableIsSet("TRASVIK_FUZZ_VERBOSE");

template <typename Read> void readOrFail(const char *name, Read read) {
    try {
        const std::size_t records = read();
        if (verbose)
            std::fprintf(stderr, "  %s: %zu records\n", name, records);
    } catch (const Failure &failure) {
        // A damaged database may be refused, with a text the screen shows.
        if (verbose)
            std::fprintf(stderr, "  %s: %s\n", name, failure.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString &path = databasePath();
    removeDatabase(path);
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }

    readOrFail("preview", [&] {
        const CaxtorPreview preview = CaxtorReader::readPreview(path);
        (void)preview.company.toJson().dump();
        (void)preview.countsJson().dump();
        return preview.counts.size();
    });
    readOrFail("catalogs", [&] {
        const CaxtorCatalogs catalogs = CaxtorReader::readCatalogs(path);
        return checkRecords(catalogs.categories) + checkRecords(catalogs.subcategories);
    });
    readOrFail("products", [&] { return checkRecords(CaxtorReader::readProducts(path)); });
    readOrFail("participants", [&] { return checkRecords(CaxtorReader::readParticipants(path)); });
    readOrFail("sales", [&] { return checkRecords(CaxtorReader::readSales(path)); });
    readOrFail("entries", [&] { return checkRecords(CaxtorReader::readStockEntries(path)); });
    readOrFail("adjustments",
               [&] { return checkRecords(CaxtorReader::readStockAdjustments(path)); });
    readOrFail("photos", [&] { return checkRecords(CaxtorReader::readPhotos(path)); });

    removeDatabase(path);
    return 0;
}
