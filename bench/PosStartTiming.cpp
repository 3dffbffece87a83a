// Where the point-of-sale import spends its time before the first request that carries
// records: thread start-up, reading the file, copying it with its digest, and opening and
// checking the reading, in interleaved rounds; with --service, then whole imports into a
// running stand-in. Plain Qt and the program's own code, so it runs unchanged under Wine
// (see bench/README.md).
#include "CopyTiming.h"
#include "RunToEnd.h"
#include "core/BackgroundRelease.h"
#include "pos_import/CaxtorImportPageState.h"
#include "pos_import/CaxtorImportPipeline.h"
#include "pos_import/CaxtorImportReading.h"
#include "pos_import/DatabaseCopy.h"
#include "pos_import/DatabaseHash.h"
#include "pos_import/SqlConnection.h"
#include "pos_import/SqlStatement.h"
#include "service/Failure.h"
#include "service/HttpClient.h"
#include "service/Login.h"
#include "support/RecordingInteraction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench_support::runToEnd;

double seconds(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

template <class Work> double timed(Work &&work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return seconds(timer);
}

// One std::thread started and joined, averaged over 50.
double threadStart() {
    constexpr int count = 50;
    return timed([] {
               for (int i = 0; i < count; ++i)
                   std::thread([] {}).join();
           }) /
           count;
}

// The first task of a new pool, as a reading's worker gets it.
double poolStart() {
    return timed([] {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        pool.start([] {});
        pool.waitForDone();
    });
}

// The file in 1 MB blocks, nothing else.
double readOnly(const QString &path) {
    return timed([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw std::runtime_error("cannot open the database");
        std::vector<char> block(std::size_t(1) << 20);
        while (file.read(block.data(), qint64(block.size())) > 0) {
        }
    });
}

// PRAGMA quick_check over a copy, with its pages read (SQLite's default) or mapped.
double quickCheck(const QString &path, const char *mapping) {
    std::unique_ptr<DatabaseCopy> copy = DatabaseCopy::make(path);
    return timed([&] {
        SqlConnection connection = SqlConnection::openReadOnly(copy->path());
        connection.execute(mapping);
        SqlStatement check = connection.prepare("PRAGMA quick_check(1)");
        if (!check.step() || check.sqliteText(0) != "ok")
            throw std::runtime_error("quick_check failed");
    });
}

// Every list an import with movements reads. Built outside the coroutine: g++ 12 rejects
// braced lists inside one.
std::vector<CaxtorRecordKind> everyList() {
    return {CaxtorRecordKind::Participants,
            CaxtorRecordKind::Products,
            CaxtorRecordKind::OpeningStock,
            CaxtorRecordKind::StockEntries,
            CaxtorRecordKind::StockAdjustments,
            CaxtorRecordKind::Sales,
            CaxtorRecordKind::Photos};
}

// What an import with movements does before its first request: open the reading (the copy
// and its digest) and check every list it will read.
// Then every list read in slices of 100 and dropped, as the import reads them without its
// requests.
QCoro::Task<> openAndCheck(QString path, double &opened, double &checked, double &streamed,
                           bool &copied) {
    QElapsedTimer timer;
    timer.start();
    std::shared_ptr<CaxtorImportReading> reading = co_await CaxtorImportReading::open(path);
    opened = seconds(timer);
    copied = reading->readsCopy();
    co_await reading->check(everyList());
    checked = seconds(timer) - opened;
    for (const CaxtorRecordKind kind : everyList()) {
        // A named frame: g++ 12 frees a defaulted one of a coroutine twice.
        CaxtorSliceFrame frame;
        std::shared_ptr<CaxtorSliceStream> stream =
            co_await reading->stream(kind, 100, std::move(frame));
        while (std::optional<CaxtorSlice> slice = co_await stream->next())
            stream->giveBack(std::move(slice->json));
    }
    streamed = seconds(timer) - opened - checked;
}

QCoro::Task<> logIn(HttpClient &http, QString service, QString user, QString password,
                    TrasvikSession &session) {
    session = co_await requestLogin(http, service, user, password);
}

struct ImportFigures {
    double preview = 0;
    double untilParticipants = 0; // from the confirmation to the participants' stage
    double total = 0;
};

// One import with movements, as the screen runs it after the person confirms.
ImportFigures importOnce(const QString &path, HttpClient &http, const TrasvikSession &session) {
    RecordingInteraction interaction;
    QElapsedTimer timer;
    ImportFigures figures;
    interaction.onReport = [&](const ImportProgress &report) {
        if (report.step >= 3 && figures.untilParticipants == 0)
            figures.untilParticipants = seconds(timer);
    };
    auto state = std::make_shared<CaxtorImportPageState>(interaction, http, session,
                                                         CaxtorImportSettings{path, QString()});
    state->setImportProfile(ImportProfile::withMovements);
    timer.start();
    runToEnd(state->loadInitialPreview());
    figures.preview = seconds(timer);
    if (state->previewStatus() != CaxtorImportPageState::PreviewStatus::Ready)
        throw std::runtime_error("the reading failed: " + state->previewError().toStdString());
    timer.restart();
    runToEnd(runFullImport(state));
    figures.total = seconds(timer);
    if (!interaction.messages.isEmpty())
        throw std::runtime_error("the import stopped: " +
                                 interaction.messages.constLast().text.toStdString());
    waitForBackgroundReleases();
    return figures;
}

QString option(const QStringList &args, const char *name, const QString &fallback = {}) {
    const qsizetype at = args.indexOf(QString::fromLatin1(name));
    return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.at(1).startsWith(u'-')) {
        std::fprintf(stderr, "usage: pos-start-timing <database> [--rounds N] [--service <url> "
                             "[--user <login>] [--password <text>] [--imports N]]\n");
        return 2;
    }
    const QString path = args.at(1);
    const int rounds = option(args, "--rounds", QStringLiteral("5")).toInt();
    const QString service = option(args, "--service");
    const int imports = option(args, "--imports", QStringLiteral("3")).toInt();
    const double megabytes = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("database: %s (%.1f MB), %d rounds, medians (fastest)\n", qPrintable(path),
                megabytes, rounds);
    try {
        readOnly(path); // into the page cache
        const QString expected = databaseHashOf(path);
        // In the order they are printed.
        std::vector<std::pair<std::string, std::vector<double>>> figures;
        const auto add = [&figures](const char *name, double value) {
            auto found = std::find_if(figures.begin(), figures.end(),
                                      [&](const auto &figure) { return figure.first == name; });
            if (found == figures.end())
                found = figures.insert(figures.end(), {name, {}});
            found->second.push_back(value);
        };
        for (int round = 0; round < rounds; ++round) {
            add("thread start (one)", threadStart());
            add("pool, first task", poolStart());
            add("read, 1 MB blocks", readOnly(path));
            QString digest;
            add("read + sha-256 (databaseHashOf)", timed([&] { digest = databaseHashOf(path); }));
            const CopyFigures copy = timeDatabaseCopy(path);
            if (copy.digest != expected || digest != expected)
                throw std::runtime_error("a digest differs from the file's");
            add("copy, file held", copy.held);
            add("copy with sha-256", copy.total);
            add("copy removal", copy.remove);
            double opened = 0, checked = 0, streamed = 0;
            bool copied = false;
            runToEnd(openAndCheck(path, opened, checked, streamed, copied));
            waitForBackgroundReleases();
            if (!copied)
                throw std::runtime_error("the reading did not copy the database");
            add("quick_check, pages read", quickCheck(path, "PRAGMA mmap_size = 0"));
            add("quick_check, pages mapped", quickCheck(path, "PRAGMA mmap_size = 4294967296"));
            add("reading open (copy + sha-256)", opened);
            add("reading check (quick_check)", checked);
            add("reading every list, no requests", streamed);
        }
        if (!service.isEmpty()) {
            HttpClient http;
            TrasvikSession session;
            runToEnd(logIn(http, service, option(args, "--user", QStringLiteral("demo")),
                           option(args, "--password", QStringLiteral("trasvik-demo")), session));
            for (int i = 0; i < imports; ++i) {
                const ImportFigures import = importOnce(path, http, session);
                add("import: preview", import.preview);
                add("import: until participants", import.untilParticipants);
                add("import: whole", import.total);
            }
        }
        for (const auto &[name, values] : figures)
            std::printf("%-34s %9.4f s  (%.4f s)\n", name.c_str(), median(values),
                        *std::min_element(values.begin(), values.end()));
    } catch (...) {
        std::fprintf(stderr, "pos-start-timing: %s\n",
                     qPrintable(displayTextOf(std::current_exception())));
        return 1;
    }
    return 0;
}
