// pack-bench: the back-office upload package against `zip -6` on the same legacy folder: wall
// and processor time, sizes, and the worst event-loop stall while the package is built.

#include "EventLoopWatchdog.h"
#include "ProcessFigures.h"
#include "backoffice_import/PackageArchive.h"
#include "backoffice_import/RetaguardaFiles.h"
#include "backoffice_import/RetaguardaPackage.h"
#include "service/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: pack-bench <folder> [--repeat N] [--zip PROGRAM] [--one-thread]\n"
                 "  --repeat      runs of each side, alternating; the fastest is kept (default 3)\n"
                 "  --zip         the zip program to compare with (default: zip)\n"
                 "  --one-thread  also time the package deflated on one thread only\n");
}

// Fields that a run does not measure stay zero: runZip leaves stallsOverLimit at zero, and
// runOneThread sets neither stalls nor entries. printRow relies on this and prints no stall column
// when worstStallMs is zero.
struct Timing {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    qint64 size = 0;
    double worstStallMs = 0;
    int stallsOverLimit = 0;
    int entries = 0;
};

// zip -6 -q -j (level 6, bare entry names like the package's), run from the event loop with the
// same watchdog: its stalls are what the machine alone causes.
Timing runZip(const QString &program, const QStringList &files, const QString &out) {
    QProcess zip;
    zip.setProgram(program);
    zip.setArguments(QStringList{"-6", "-q", "-j", out} + files);
    // The output of zip goes straight to this program's own output, so no pipe has to be drained
    // while the loop runs.
    zip.setProcessChannelMode(QProcess::ForwardedChannels);
    EventLoopWatchdog watchdog(10, 50);
    QEventLoop loop;
    QObject::connect(&zip, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started never emits finished, so without this second connection the
    // loop below would wait forever.
    QObject::connect(&zip, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // RUSAGE_CHILDREN adds up the children that have ended and been waited for, over the whole
    // life of this process. The difference of two readings is therefore one zip run, provided the
    // second is taken after zip has ended.
    const double cpuStart = process_figures::cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    watchdog.start();
    zip.start();
    loop.exec();
    // errorOccurred can end the loop while the process still runs. Waiting without a time limit
    // makes the exit code final and lets the child's processor time be counted.
    if (zip.state() != QProcess::NotRunning)
        zip.waitForFinished(-1);
    Timing timing;
    timing.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    watchdog.stop();
    timing.cpuSeconds = process_figures::cpuSeconds(RUSAGE_CHILDREN) - cpuStart;
    // A nonzero exit code ends the whole benchmark, so the time of an incomplete archive never
    // becomes the fastest one.
    if (zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        throw std::runtime_error(zip.error() == QProcess::FailedToStart
                                     ? "cannot run " + program.toStdString() +
                                           " (apt-get install zip)"
                                     : program.toStdString() + " failed");
    timing.size = QFileInfo(out).size();
    timing.entries = int(files.size());
    timing.worstStallMs = watchdog.worstMs();
    return timing;
}

// Where packOnce leaves its result for runPackage. It lives on runPackage's stack, which stays in
// place until the coroutine has set done.
struct PackOutcome {
    RetaguardaPackage package;
    std::exception_ptr error;
    int entries = 0;
    bool done = false;
};

// The list is taken by value so that the coroutine frame holds its own copy across suspensions.
// The two pointers must stay valid until quit() has been called.
QCoro::Task<> packOnce(QStringList files, PackOutcome *outcome, QEventLoop *loop) {
    try {
        // Counts progress notices rather than files; main compares the count with the number of
        // files it passed in.
        outcome->package = co_await createRetaguardaPackage(
            files, [outcome](int, int, const QString &) { ++outcome->entries; });
    } catch (...) {
        // An exception must not leave the coroutine here: loop->quit() would be skipped and
        // runPackage would stay in exec().
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

// The package as the screen builds it: on the event loop, with a 10 ms timer watching it.
Timing runPackage(const QStringList &files, RetaguardaPackage &package) {
    EventLoopWatchdog watchdog(10, 50);
    QEventLoop loop;
    PackOutcome outcome;
    watchdog.start();
    const double cpuStart = process_figures::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QCoro::Task<> task = packOnce(files, &outcome, &loop);
    // If the coroutine finished without suspending, its quit() came before exec() and had no
    // effect, so entering the loop now would never return. The done flag tells the two cases
    // apart.
    if (!outcome.done)
        loop.exec();
    Timing timing;
    timing.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    timing.cpuSeconds = process_figures::cpuSeconds() - cpuStart;
    watchdog.stop();
    // Rethrown outside the coroutine so that main's handlers report it. The caller's package is
    // left untouched in that case.
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    timing.worstStallMs = watchdog.worstMs();
    timing.stallsOverLimit = watchdog.stallsOverLimit();
    timing.size = outcome.package.size;
    timing.entries = outcome.entries;
    package = outcome.package;
    return timing;
}

// Calls the archive writer directly, with no coroutine and no event loop, so there are no stalls
// to measure and the whole call counts as wall time.
Timing runOneThread(const QStringList &files, const QString &out) {
    const double cpuStart = process_figures::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    PackageArchiveOptions options;
    options.threads = 1;
    writePackageArchive(out, files, {}, options);
    Timing timing;
    timing.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    timing.cpuSeconds = process_figures::cpuSeconds() - cpuStart;
    timing.size = QFileInfo(out).size();
    return timing;
}

// Every entry read back (the archive library checks each CRC) and compared with its file; then
// `unzip -tq` when it is installed, as a second, independent reader.
bool verify(const QString &path, const QStringList &files) {
    int code = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        std::printf("verify: cannot open the package (libzip error %d)\n", code);
        return false;
    }
    bool ok = zip_get_num_entries(archive, 0) == files.size();
    std::vector<char> entryBuffer(1 << 20);
    for (int i = 0; ok && i < files.size(); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        QFile file(files[i]);
        // The name must be the bare file name and the method deflate; an entry that is merely
        // stored fails even when its bytes match.
        ok = QString::fromUtf8(stat.name) == QFileInfo(files[i]).fileName() &&
             stat.comp_method == ZIP_CM_DEFLATE && file.open(QIODevice::ReadOnly);
        // Stays null when a check above failed, which skips both the read loop and zip_fclose.
        zip_file_t *entry = ok ? zip_fopen_index(archive, zip_uint64_t(i), 0) : nullptr;
        ok = ok && entry;
        zip_int64_t got = 0;
        // Reads as many bytes from the file as the entry just gave. A file that is too short
        // returns a shorter array, so the comparison fails. fromRawData compares the buffer
        // without copying it.
        while (ok && (got = zip_fread(entry, entryBuffer.data(), entryBuffer.size())) > 0)
            ok = file.read(qint64(got)) == QByteArray::fromRawData(entryBuffer.data(), got);
        // zip_fread returns 0 at the end of the entry and a negative value on an error such as a
        // bad CRC, so got has to be 0. atEnd() catches a file longer than its entry.
        ok = ok && got == 0 && file.atEnd();
        if (entry)
            zip_fclose(entry);
        if (!ok)
            std::printf("verify: entry %d (%s) differs\n", i, qPrintable(files[i]));
    }
    zip_close(archive);
    if (ok && !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        const std::string command =
            "unzip -tq '" + QFile::encodeName(path).toStdString() + "' >/dev/null";
        ok = std::system(command.c_str()) == 0;
        std::printf("verify: unzip -tq %s\n", ok ? "ok" : "FAILED");
    }
    return ok;
}

// Megabytes are 10^6 input bytes and the ratio is output over input: 300,000,000 bytes packed into
// 60,000,000 in 2 s print as 150.0 MB/s and ratio 0.200.
void printRow(const char *label, const Timing &t, qint64 input) {
    std::printf("%-22s %8.2f s %8.2f s %8.1f MB/s %12lld bytes  ratio %.3f", label, t.wallSeconds,
                t.cpuSeconds, double(input) / 1e6 / t.wallSeconds, static_cast<long long>(t.size),
                double(t.size) / double(input));
    if (t.worstStallMs > 0)
        std::printf("  stall %.1f ms", t.worstStallMs);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString folder;
    int repeat = 3;
    QString zipProgram = QStringLiteral("zip");
    bool oneThread = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option given last without its value fails the i + 1 test and ends in the usage
        // branch. Text that is not a number converts to 0 and is raised to one run.
        if (args[i] == "--repeat" && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else if (args[i] == "--zip" && i + 1 < args.size())
            zipProgram = args[++i];
        else if (args[i] == "--one-thread")
            oneThread = true;
        else if (!args[i].startsWith('-') && folder.isEmpty())
            folder = args[i];
        else {
            usage();
            return 2;
        }
    }
    if (folder.isEmpty()) {
        usage();
        return 2;
    }

    try {
        // This one list feeds zip, the package and verify, so all of them work on the same files
        // in the same order.
        const QStringList files = retaguardaFilesToUpload(folder);
        if (files.isEmpty())
            throw std::runtime_error("no table files in " + folder.toStdString());
        qint64 input = 0;
        // One read of everything first: both sides then find the files in the page cache.
        std::vector<char> block(4 << 20);
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read " + path.toStdString());
            while (file.read(block.data(), qint64(block.size())) > 0) {
            }
            input += file.size();
        }
        std::printf("folder %s: %lld files, %.1f MB; %d core(s), %d run(s) each, alternating\n",
                    qPrintable(folder), static_cast<long long>(files.size()), double(input) / 1e6,
                    QThread::idealThreadCount(), repeat);
        std::printf("%-22s %10s %10s %13s %18s\n", "", "wall", "cpu", "throughput", "size");

        // The directory and what is left in it are removed when work goes out of scope, also when
        // an exception leaves the block.
        QTemporaryDir work(QDir::tempPath() + QStringLiteral("/pack-bench-XXXXXX"));
        Timing bestZip, bestPack;
        double worstStall = 0;
        double zipStall = 0;
        int stalls = 0;
        bool verified = true;
        for (int run = 1; run <= repeat; ++run) {
            const QString zipOut = work.filePath(QStringLiteral("zip.zip"));
            // zip updates an archive that already exists instead of starting afresh, so a leftover
            // file would change the work being timed.
            QFile::remove(zipOut);
            const Timing zip = runZip(zipProgram, files, zipOut);
            QFile::remove(zipOut);
            printRow(qPrintable(QStringLiteral("zip -6, run %1").arg(run)), zip, input);

            RetaguardaPackage package;
            const Timing pack = runPackage(files, package);
            printRow(qPrintable(QStringLiteral("package, run %1").arg(run)), pack, input);
            if (pack.entries != files.size()) {
                std::printf("package: %d entry notices for %lld files\n", pack.entries,
                            static_cast<long long>(files.size()));
                verified = false;
            }
            // Only the first package is read back; later runs just have their notices counted.
            // verify stands on the left of && so that it runs even when the count was already
            // wrong.
            if (run == 1)
                verified = verify(package.path, files) && verified;
            // Must come after verify, which opens package.path.
            deleteRetaguardaPackage(package);

            // The first run is taken unconditionally, because the best timing starts at 0 s and no
            // real run could beat that.
            if (run == 1 || zip.wallSeconds < bestZip.wallSeconds)
                bestZip = zip;
            if (run == 1 || pack.wallSeconds < bestPack.wallSeconds)
                bestPack = pack;
            worstStall = std::max(worstStall, pack.worstStallMs);
            zipStall = std::max(zipStall, zip.worstStallMs);
            // Stalls are summed, and the worst ones kept, over all the runs, not just the fastest.
            stalls += pack.stallsOverLimit;
        }
        if (oneThread) {
            const QString out = work.filePath(QStringLiteral("one-thread.zip"));
            const Timing single = runOneThread(files, out);
            QFile::remove(out);
            printRow("package, one thread", single, input);
        }

        std::printf("\nfastest zip -6: %.2f s (cpu %.2f s), %lld bytes\n", bestZip.wallSeconds,
                    bestZip.cpuSeconds, static_cast<long long>(bestZip.size));
        std::printf("fastest package: %.2f s (cpu %.2f s), %lld bytes\n", bestPack.wallSeconds,
                    bestPack.cpuSeconds, static_cast<long long>(bestPack.size));
        // The 50 in this text repeats the second EventLoopWatchdog argument in runPackage; change
        // them together.
        std::printf("event-loop stalls over 50 ms: %d (worst while zip ran: %.1f ms)\n", stalls,
                    zipStall);
        // Zip time over package time, so above 1 the package is faster: 6.0 s against 2.0 s gives
        // 3.000. The cpu and size ratios are the other way round, package over zip, so there a
        // lower value is better.
        std::printf("throughput_ratio: %.3f\n", bestZip.wallSeconds / bestPack.wallSeconds);
        std::printf("cpu_ratio: %.3f\n", bestPack.cpuSeconds / bestZip.cpuSeconds);
        std::printf("size_ratio: %.4f\n", double(bestPack.size) / double(bestZip.size));
        std::printf("worst_stall_ms: %.1f\n", worstStall);
        std::printf("peak_rss_mb: %.1f\n", double(process_figures::peakRssKb()) / 1024.0);
        std::printf("verified: %d\n", verified ? 1 : 0);
        return verified ? 0 : 1;
    } catch (const Failure &failure) {
        std::fprintf(stderr, "pack-bench: %s\n", qPrintable(failure.displayText()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pack-bench: %s\n", e.what());
    }
    // Reached only after one of the handlers above; a package that fails verification also gives
    // exit code 1, and wrong arguments give 2.
    return 1;
}
