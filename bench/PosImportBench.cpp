// pos-import-bench: one whole point-of-sale import against a running stand-in, with the
// program's own processor time, peak memory and event-loop stalls.

#include "BenchInteraction.h"
#include "EventLoopWatchdog.h"
#include "ImportPass.h"
#include "LoopbackSendFloor.h"
#include "ProcessFigures.h"
#include "RunToEnd.h"
#include "TempDiskSampler.h"
#include "core/BackgroundRelease.h"
#include "pos_import/CaxtorImportPageState.h"
#include "pos_import/CaxtorImportPipeline.h"
#include "pos_import/CaxtorQueryCheck.h"
#include "pos_import/DatabaseHash.h"
#include "pos_import/SqlConnection.h"
#include "pos_import/SqlStatement.h"
#include "service/Failure.h"
#include "service/HttpClient.h"
#include "service/Login.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench_support::runToEnd;

void usage() {
    std::fprintf(stderr,
                 "usage: pos-import-bench <database> --service <url> [--profile with|without]\n"
                 "                        [--stock on|off] [--user <login>] [--password <text>]\n"
                 "                        [--store <sandbox.sqlite3>] [--hash-repeat N]\n"
                 "  --service      base URL of a running trasvik-sandbox (another process)\n"
                 "  --profile      import type (default: with, the one that runs every stage)\n"
                 "  --stock        the stock option of an import without movements (default: on)\n"
                 "  --user, --password  the stand-in's demo user (default: demo / trasvik-demo)\n"
                 "  --store        the stand-in's database, to count the records it stored\n"
                 "  --hash-repeat  times the hash and openssl are timed, fastest kept (default 2)\n"
                 "  --wire-only MB  only posts MB megabytes, in bodies of 4 MB, to a path the\n"
                 "                 stand-in does not know, and reports the processor time per MB\n"
                 "  --wire-requests N  the same with N bodies of 1 KB: the cost of a request\n"
                 "  --reader-pass  after the import, runs pos-read-bench's reader pass in this\n"
                 "                 process too, for a ratio within one process\n");
}

// The two wire counts also choose the mode: zero means an ordinary import, and parse raises a
// value that was given to at least 1.
struct Options {
    QString database;
    QString service;
    ImportProfile profile = ImportProfile::withMovements;
    bool stock = true;
    QString user = QStringLiteral("demo");
    QString password = QStringLiteral("trasvik-demo");
    std::string store;
    int hashRepeat = 2;
    int wireOnlyMb = 0;
    int wireRequests = 0;
    bool readerPass = false;
};

Options parse(const QStringList &args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Moves i on to the option's value, so the loop does not take that value for an argument
        // of its own. arg still refers to the option, which lets the message name it.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg.toStdString() + " needs a value");
            return args[++i];
        };
        if (arg == u"--service")
            o.service = value();
        else if (arg == u"--profile") {
            const QString v = value();
            if (v != u"with" && v != u"without")
                throw std::invalid_argument("--profile is with or without");
            o.profile =
                v == u"with" ? ImportProfile::withMovements : ImportProfile::withoutMovements;
        } else if (arg == u"--stock") {
            const QString v = value();
            if (v != u"on" && v != u"off")
                throw std::invalid_argument("--stock is on or off");
            o.stock = v == u"on";
        } else if (arg == u"--user")
            o.user = value();
        else if (arg == u"--password")
            o.password = value();
        else if (arg == u"--store")
            o.store = value().toStdString();
        else if (arg == u"--hash-repeat")
            o.hashRepeat = std::max(1, value().toInt());
        else if (arg == u"--wire-only")
            o.wireOnlyMb = std::max(1, value().toInt());
        else if (arg == u"--wire-requests")
            o.wireRequests = std::max(1, value().toInt());
        else if (arg == u"--reader-pass")
            o.readerPass = true;
        else if (arg.startsWith(u'-'))
            throw std::invalid_argument("unknown option " + arg.toStdString());
        else if (o.database.isEmpty())
            o.database = arg;
        else
            throw std::invalid_argument("one database only");
    }
    // Posting alone reads no database, so the service address is enough in these modes.
    if ((o.wireOnlyMb > 0 || o.wireRequests > 0) && !o.service.isEmpty())
        return o;
    if (o.database.isEmpty() || o.service.isEmpty())
        throw std::invalid_argument("a database and --service are needed");
    return o;
}

// The options are copied into the coroutine's frame, while the client and the session are
// references that must live until it ends; run keeps both and waits with runToEnd.
QCoro::Task<> logIn(HttpClient &http, Options options, TrasvikSession &session) {
    session = co_await requestLogin(http, options.service, options.user, options.password);
}

void warmPageCache(const QString &path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // The last, shorter block makes read fail while gcount is still above zero. A 2.5 MiB file
    // takes two full reads, a failed one with 0.5 MiB and a last one with nothing, which ends the
    // loop.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
    }
}

// The times start far above a real one, so the first measurement always wins when the minimum is
// taken.
struct HashTiming {
    double wall = 1e300;
    double cpu = 1e300;
    std::string digest;
};

HashTiming timeOwnHash(const QString &path) {
    QElapsedTimer clock;
    const double cpu = process_figures::cpuSeconds();
    clock.start();
    HashTiming t;
    t.digest = databaseHashOf(path).toStdString();
    t.wall = double(clock.nsecsElapsed()) / 1e9;
    t.cpu = process_figures::cpuSeconds() - cpu;
    return t;
}

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string &text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `openssl dgst -sha256 -r <file>`; cpu is the child's user plus system time.
HashTiming timeOpenssl(const QString &path) {
    const std::string command = "openssl dgst -sha256 -r " + shellQuoted(path.toStdString());
    QElapsedTimer clock;
    // Children count here only after they have been waited for, which pclose does below; the
    // second reading must therefore come after it.
    const double cpu = process_figures::cpuSeconds(RUSAGE_CHILDREN);
    clock.start();
    HashTiming t;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run openssl");
    char line[256] = {};
    // With -r the line begins with the digest, and SHA-256 is 64 hexadecimal digits; the file name
    // after it is cut off.
    if (std::fgets(line, sizeof line, pipe))
        t.digest = std::string(line).substr(0, 64);
    const int status = pclose(pipe);
    t.wall = double(clock.nsecsElapsed()) / 1e9;
    t.cpu = process_figures::cpuSeconds(RUSAGE_CHILDREN) - cpu;
    // Tested after the clocks are read, so that a failed run throws instead of entering the
    // minimum as a very fast one.
    if (status != 0)
        throw std::runtime_error("openssl dgst failed");
    return t;
}

// Whether the import reads the file as it is (write-ahead log), and so hashes it apart, where
// a copy's digest is taken by the copying (in the reader pass too).
bool inWriteAheadLog(const QString &path) {
    // The connection only asks for the journal mode. The answer decides later whether the import's
    // hash counts as extra work next to the reader pass.
    SqlConnection connection = SqlConnection::openReadOnly(path);
    SqlStatement mode = connection.prepare("PRAGMA journal_mode");
    return mode.step() && mode.sqliteText(0) == "wal";
}

// The processor time of the page check that the import runs before stage 1 and the reader pass
// does not (the queries it prepares the pass prepares too).
double pageCheckCpuSeconds(const QString &path) {
    SqlConnection connection = SqlConnection::openReadOnly(path);
    connection.execute("BEGIN");
    // Starts after the connection is open and the transaction begun, so only the check itself is
    // counted.
    const double cpu = process_figures::cpuSeconds();
    caxtor_check::checkPages(connection);
    const double used = process_figures::cpuSeconds() - cpu;
    connection.execute("COMMIT");
    return used;
}

// A divisor of zero, such as a child too short to register processor time, gives 0 instead of
// infinity, so scripts still read a plain number.
double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

// Counts in units of 1024 x 1024 bytes: 104857600 bytes are 100.0.
double megabytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// The records the stand-in kept for the batch, by kind.
std::vector<std::pair<std::string, std::int64_t>> storedRecords(const std::string &store,
                                                                std::int64_t batch) {
    SQLite::Database db(store, SQLite::OPEN_READONLY);
    db.setBusyTimeout(10000);
    // Sorting by the smallest seq lists the kinds in the order of their first record, not by name.
    SQLite::Statement query(db, "SELECT kind, COUNT(*) FROM caxtor_records WHERE batch_id = ? "
                                "GROUP BY kind ORDER BY MIN(seq)");
    query.bind(1, static_cast<int64_t>(batch));
    std::vector<std::pair<std::string, std::int64_t>> kinds;
    while (query.executeStep())
        kinds.emplace_back(query.getColumn(0).getString(), query.getColumn(1).getInt64());
    return kinds;
}

bool batchCompleted(const std::string &store, std::int64_t batch) {
    SQLite::Database db(store, SQLite::OPEN_READONLY);
    db.setBusyTimeout(10000);
    SQLite::Statement query(db, "SELECT status FROM caxtor_batches WHERE id = ?");
    query.bind(1, static_cast<int64_t>(batch));
    // A batch that is not in the table counts as not completed.
    return query.executeStep() && query.getColumn(0).getString() == "completed";
}

// Built outside the coroutine: g++ 12 rejects braced lists of literals inside one.
HttpHeaders jsonHeaders() {
    return {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
}

QCoro::Task<> postBodies(HttpClient &http, QString url, int count, int bytes, int &answered) {
    const HttpHeaders headers = jsonHeaders();
    for (int i = 0; i < count; ++i) {
        // A quoted run of x is a valid JSON string, so the body fits its content type; 5 bytes
        // would be "xxx". It is built anew for each request because the post takes it over by
        // move, and building it is part of the measured time.
        QByteArray body(bytes, 'x');
        body[0] = '"';
        body[bytes - 1] = '"';
        const HttpResponse response = co_await http.post(url, headers, std::move(body));
        // A status above zero means that the server answered, whatever it said. The path is one it
        // does not know, so an error status is expected and still counts.
        if (response.status > 0)
            ++answered;
    }
}

// The HTTP client alone: what sending costs this process per megabyte (large bodies) or per
// request (small ones), without any reading.
int runWireOnly(const Options &o) {
    // When both wire options are given, the one that counts requests wins.
    const bool perRequest = o.wireRequests > 0;
    const int bodyBytes = perRequest ? 1024 : 4 << 20;
    // Megabytes become whole bodies of 4 MB, rounded down but at least one: 10 gives 2 bodies and
    // 3 gives 1.
    const int count = perRequest ? o.wireRequests : std::max(1, o.wireOnlyMb / 4);
    HttpClient http;
    int answered = 0;
    const double cpu = process_figures::cpuSeconds();
    const double mainCpu = process_figures::threadCpuSeconds();
    const long switches = process_figures::contextSwitches();
    QElapsedTimer clock;
    clock.start();
    runToEnd(
        postBodies(http, o.service + QStringLiteral("/bench-sink"), count, bodyBytes, answered));
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double used = process_figures::cpuSeconds() - cpu;
    // Worked out from the bodies posted and not from the option, so the cost per MB stays right
    // when the count was rounded.
    const double megabytesSent = double(count) * bodyBytes / (1024.0 * 1024.0);
    std::printf("posted %d bodies of %s (%d answered) in %.3f s\n", count,
                perRequest ? "1 KB" : "4 MB", answered, wall);
    std::printf("cpu %.3f s (main thread %.3f s), ", used,
                process_figures::threadCpuSeconds() - mainCpu);
    if (perRequest)
        std::printf("%.3f ms per request, ", 1000.0 * used / count);
    else
        std::printf("%.2f ms per MB, ", 1000.0 * used / megabytesSent);
    std::printf("%ld context switches\n", process_figures::contextSwitches() - switches);
    return answered == count ? 0 : 1;
}

int run(const Options &o) {
    if (o.wireOnlyMb > 0 || o.wireRequests > 0)
        return runWireOnly(o);
    // A missing file has size 0, so it stops here together with an empty one; the size is also a
    // divisor further down.
    const double fileBytes = double(QFileInfo(o.database).size());
    if (fileBytes <= 0)
        throw std::runtime_error("no database at " + o.database.toStdString());
    std::printf("database: %s (%.1f MB)\n", qPrintable(o.database), megabytes(fileBytes));
    std::printf("import type: %s, stock option %s\n",
                o.profile == ImportProfile::withMovements ? "with movements" : "without movements",
                o.stock ? "on" : "off");
    // Output to a pipe or a file is held in a buffer, so it is pushed out before a long stage for
    // whoever follows the run.
    std::fflush(stdout);

    // Every figure below starts with the file in the page cache.
    warmPageCache(o.database);

    HashTiming own, openssl;
    // The two hashes take turns, so a change in load touches both. Wall and processor time keep
    // their own minimum, and the two may come from different repeats.
    for (int i = 0; i < o.hashRepeat; ++i) {
        const HashTiming a = timeOwnHash(o.database);
        const HashTiming b = timeOpenssl(o.database);
        own.digest = a.digest;
        openssl.digest = b.digest;
        own.wall = std::min(own.wall, a.wall);
        own.cpu = std::min(own.cpu, a.cpu);
        openssl.wall = std::min(openssl.wall, b.wall);
        openssl.cpu = std::min(openssl.cpu, b.cpu);
    }
    const bool digestsAgree = own.digest == openssl.digest;
    const bool readsInPlace = inWriteAheadLog(o.database);
    // Timed apart and ahead of the import, to be set against the reader pass at the end.
    const double checkCpu = pageCheckCpuSeconds(o.database);
    std::printf("sha-256: %.3f s (cpu %.3f s); openssl dgst: %.3f s (cpu %.3f s); %s\n", own.wall,
                own.cpu, openssl.wall, openssl.cpu,
                digestsAgree ? "same digest" : "DIGESTS DIFFER");

    HttpClient http;
    TrasvikSession session;
    // Has to finish before the page state is built, because the session it fills in is handed over
    // there.
    runToEnd(logIn(http, o, session));
    std::printf("logged in as %s at %s\n", qPrintable(session.userName),
                qPrintable(session.serviceUrl));

    QElapsedTimer clock;
    clock.start();
    // Created here because the interaction needs it, but started only just before the import;
    // stalls during the preview are not in its figures.
    EventLoopWatchdog watchdog(10, 50);
    BenchInteraction interaction(clock, watchdog);
    auto state = std::make_shared<CaxtorImportPageState>(
        interaction, http, session, CaxtorImportSettings{o.database, QString()});
    state->setImportProfile(o.profile);
    state->setImportStockQuantity(o.stock);

    const double readingCpuStart = process_figures::cpuSeconds();
    // The preview must end as Ready before the import may run. Its time is reported on its own
    // line and is not part of the import figures.
    runToEnd(state->loadInitialPreview());
    const double readingWall = double(clock.nsecsElapsed()) / 1e9;
    const double readingCpu = process_figures::cpuSeconds() - readingCpuStart;
    if (state->previewStatus() != CaxtorImportPageState::PreviewStatus::Ready)
        throw std::runtime_error("the reading failed: " + state->previewError().toStdString());
    std::printf("reading (preview): %.3f s (cpu %.3f s)\n", readingWall, readingCpu);
    std::fflush(stdout);

    const double cpuStart = process_figures::cpuSeconds();
    const long switchesStart = process_figures::contextSwitches();
    const double mainCpuStart = process_figures::threadCpuSeconds();
    // The clock has been running since before the preview, so the import's wall time is a
    // difference: 42.5 s at the end less 12.5 s here is 30 s.
    const qint64 startNs = clock.nsecsElapsed();
    TempDiskSampler disk(o.database);
    disk.start();
    watchdog.start();
    runToEnd(runFullImport(state));
    interaction.finishSteps();
    // The watchdog's sampling thread is the benchmark's, not the program's.
    const double watchdogCpu = watchdog.ownCpuSeconds();
    watchdog.stop();
    // The copy goes on a thread of its own once the run lets the reading go.
    waitForBackgroundReleases();
    disk.stop();
    // So is the disk sampler's, which walks the process's open files every few milliseconds.
    const double samplerCpu = disk.ownCpuSeconds();
    const double importWall = double(clock.nsecsElapsed() - startNs) / 1e9;
    const double importCpu = process_figures::cpuSeconds() - cpuStart - watchdogCpu - samplerCpu;
    // Everything since the process started, with the hashes, the login and the preview, so it is
    // larger than the import's share.
    const double totalCpu = process_figures::cpuSeconds();
    const long switches = process_figures::contextSwitches() - switchesStart;
    const double mainCpu = process_figures::threadCpuSeconds() - mainCpuStart;
    // Read before the optional reader pass, whose memory could otherwise raise the mark. It does
    // cover what ran earlier in this process, the hashes and the preview included.
    const double peakRss = double(process_figures::peakRssKb()) * 1024.0;

    std::printf("\n  %-4s %-28s %9s %9s %8s %8s %9s %9s %9s\n", "step", "first title", "wall s",
                "cpu s", "reports", "records", "RSS MB", "peak MB", "stall ms");
    for (const StepFigures &s : interaction.steps)
        std::printf("  %-4d %-28s %9.3f %9.3f %8d %8lld %9.1f %9.1f %9.1f\n", s.step,
                    qPrintable(s.firstTitle), s.wallSeconds, s.cpuSeconds, s.reports,
                    static_cast<long long>(s.lastRecord), double(s.rssKbAtEnd) / 1024.0,
                    double(s.peakRssKbAtEnd) / 1024.0, s.worstStallMs);

    // Closed without the failure dialog, and the last report was the closing step's.
    const bool closed = interaction.messages.isEmpty() && interaction.progressOpened == 1 &&
                        interaction.progressClosed == 1 && state->batchId().has_value() &&
                        interaction.lastReport.title == u"Finalizando importacao";
    std::int64_t sent = 0;
    for (const StepFigures &s : interaction.steps)
        sent += s.lastRecord;

    std::printf("\nimport wall time: %.3f s\n", importWall);
    std::printf("import cpu time: %.3f s (whole process %.3f s, the watchdog's %.3f s and the disk "
                "sampler's %.3f s left out)\n",
                importCpu, totalCpu, watchdogCpu, samplerCpu);
    // The HTTP client works on the main thread; the other threads are the reading's worker
    // and the hash.
    std::printf("import cpu by thread: main %.3f s, others (reading, hash) %.3f s\n", mainCpu,
                importCpu - mainCpu);
    std::printf("context switches: %ld\n", switches);
    std::printf("progress reports: %d\n", interaction.progressReports);
    std::printf("batch: %lld, %s\n", static_cast<long long>(state->batchId().value_or(0)),
                closed ? "closed without a failure dialog" : "NOT CLOSED");
    for (const QString &message : interaction.messages)
        std::printf("  failure dialog: %s\n", qPrintable(message));
    std::printf("records sent: %lld\n", static_cast<long long>(sent));

    // Stays true without --store, so the run can pass with the stored records unchecked. An import
    // that never got a batch skips the check too, but has already failed through closed.
    bool storedOk = true;
    if (!o.store.empty() && state->batchId()) {
        std::int64_t stored = 0;
        for (const auto &[kind, count] : storedRecords(o.store, *state->batchId())) {
            std::printf("  stored %-18s %10lld\n", kind.c_str(), static_cast<long long>(count));
            stored += count;
        }
        const bool completed = batchCompleted(o.store, *state->batchId());
        // Both must hold: the count alone would accept a batch left open, and the status alone one
        // with records missing.
        storedOk = stored == sent && completed;
        std::printf("records stored by the stand-in: %lld (%s), batch %s\n",
                    static_cast<long long>(stored), stored == sent ? "all sent" : "DIFFERENT",
                    completed ? "completed" : "NOT COMPLETED");
    }

    std::printf("peak RSS: %.1f MB of a %.1f MB file\n", megabytes(peakRss), megabytes(fileBytes));
    std::printf("peak disk besides the database: %.1f MB = %.3f x the file (copy and SQLite's "
                "temporary files)\n",
                megabytes(double(disk.peakBytes())), double(disk.peakBytes()) / fileBytes);
    std::printf("worst event-loop stall: %.1f ms (%d delays over 50 ms; %d samples, %d probes of "
                "a busy loop)\n",
                watchdog.worstMs(), watchdog.stallsOverLimit(), watchdog.samples(),
                watchdog.probes());
    std::printf("  during it the main thread ran %.1f ms and waited %.1f ms for a processor\n",
                watchdog.worstRanMs(), watchdog.worstWaitedMs());

    // The same reading and body building as pos-read-bench's reader pass, in this executable.
    double readerPassCpu = 0;
    // The same bodies written to a loopback connection by nothing but write(): the kernel's
    // part of sending them, which no reader pass has.
    std::int64_t bodyBytes = 0;
    std::int64_t bodies = 0;
    double sendFloorCpu = 0;
    // Read as it is, the file is hashed by the import at stage 1 (timed apart above); a copy's
    // digest is taken as it is copied, by the reader pass's copy too.
    const double ownHashCpu = readsInPlace ? own.cpu : 0;
    if (o.readerPass) {
        // The stand-in's writing may have pushed the file out of the page cache meanwhile.
        warmPageCache(o.database);
        // The import's processor, memory and disk figures have been taken by now, so this pass
        // cannot change them.
        const ImportPassResult pass = ImportPass::run(o.database);
        readerPassCpu = pass.cpuSeconds;
        for (const ImportPhase &phase : pass.phases) {
            bodyBytes += std::int64_t(phase.bodyBytes);
            bodies += std::int64_t(phase.requests);
        }
        // The chunk is the average body size, so the floor makes about as many writes as there
        // were bodies: 400 MB in 100 bodies is written 4 MB at a time. The lower limit of 1 avoids
        // dividing by zero when nothing was built.
        sendFloorCpu = loopbackSendCpuSeconds(
            bodyBytes, std::size_t(bodyBytes / std::max<std::int64_t>(bodies, 1)));
        std::printf("reader pass in this process: cpu %.3f s; import cpu / reader pass %.3f\n",
                    readerPassCpu, ratio(importCpu, readerPassCpu));
        // This ratio and the next take work off the import that the pass does not do. With an
        // import of 12.0 s, a hash of 1.0 s, a page check of 0.6 s and a pass of 8.0 s, the plain
        // 1.500 becomes 1.375 and then 1.300.
        std::printf("  the import's own SHA-256 of the file left out (%.3f s): %.3f\n", ownHashCpu,
                    ratio(importCpu - ownHashCpu, readerPassCpu));
        std::printf("  also its page check before stage 1 left out (%.3f s, timed apart): %.3f\n",
                    checkCpu, ratio(importCpu - ownHashCpu - checkCpu, readerPassCpu));
        std::printf("  the main thread alone (HTTP client, answers, progress): %.3f\n",
                    ratio(mainCpu, readerPassCpu));
        std::printf(
            "  writing the same %.1f MB in %lld bodies to a loopback connection, by itself: "
            "cpu %.3f s\n",
            megabytes(double(bodyBytes)), static_cast<long long>(bodies), sendFloorCpu);
        // Here the page check and the sending are added to the divisor instead of being taken off
        // the import. With the same figures and 1.4 s of sending it is 11.0 over 10.0, or 1.100:
        // what the import costs beyond its known parts.
        std::printf("  import cpu / (reader pass + page check + that writing): %.3f\n",
                    ratio(importCpu - ownHashCpu, readerPassCpu + checkCpu + sendFloorCpu));
    }

    // For scripts.
    if (o.readerPass)
        std::printf("reader_pass_cpu_s: %.3f\n", readerPassCpu);
    if (o.readerPass)
        std::printf("send_floor_cpu_s: %.3f\n", sendFloorCpu);
    // Zero when the import works on a copy, because the digest is then taken during the copying;
    // hash_cpu_s below gives the separately timed hash in either case.
    std::printf("own_hash_cpu_s: %.3f\n", ownHashCpu);
    std::printf("page_check_cpu_s: %.3f\n", checkCpu);
    std::printf("import_wall_s: %.3f\n", importWall);
    std::printf("import_cpu_s: %.3f\n", importCpu);
    std::printf("import_main_cpu_s: %.3f\n", mainCpu);
    std::printf("peak_rss_mb: %.1f\n", megabytes(peakRss));
    std::printf("peak_rss_ratio: %.4f\n", peakRss / fileBytes);
    std::printf("worst_stall_ms: %.1f\n", watchdog.worstMs());
    std::printf("peak_disk_mb: %.1f\n", megabytes(double(disk.peakBytes())));
    std::printf("peak_disk_ratio: %.4f\n", double(disk.peakBytes()) / fileBytes);
    std::printf("hash_s: %.3f\n", own.wall);
    std::printf("hash_cpu_s: %.3f\n", own.cpu);
    std::printf("openssl_s: %.3f\n", openssl.wall);
    std::printf("openssl_cpu_s: %.3f\n", openssl.cpu);
    std::printf("hash_ratio: %.3f\n", ratio(own.wall, openssl.wall));
    std::printf("hash_cpu_ratio: %.3f\n", ratio(own.cpu, openssl.cpu));
    // The same three conditions set the exit code: the import closed properly, the stored records
    // not found wrong, and the two digests equal. Times, memory and stalls never fail the run.
    std::printf("import_ok: %d\n", closed && storedOk && digestsAgree ? 1 : 0);
    return closed && storedOk && digestsAgree ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    try {
        // Parsed in a try block of its own, so that only a wrong command line prints the usage
        // text and returns 2; a failure during the run returns 1.
        options = parse(app.arguments());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pos-import-bench: %s\n", e.what());
        usage();
        return 2;
    }
    try {
        return run(options);
    } catch (...) {
        // The handler takes exceptions of any type, so the text is drawn from the current
        // exception instead of a caught object.
        std::fprintf(stderr, "pos-import-bench: %s\n",
                     qPrintable(displayTextOf(std::current_exception())));
        return 1;
    }
}
