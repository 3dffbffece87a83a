// pack-bench: the back-office upload package against its floor, one thread of zlib's deflate at
// level 6 over the same bytes (processor time), and against `zip -6` (wall time and size), in
// interleaved rounds; with the worst event-loop stall while the package is built.

#include "EventLoopWatchdog.h"
#include "ProcessFigures.h"
#include "RoundSpread.h"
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
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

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
                 "usage: pack-bench <folder> [--rounds N] [--zip PROGRAM] [--one-thread]\n"
                 "  --rounds      rounds of the floor, the package and zip, the order alternating\n"
                 "                from round to round (default 5)\n"
                 "  --zip         the zip program to compare with (default: zip)\n"
                 "  --one-thread  also a package deflated on one thread only, in every round\n");
}

// What a side does not measure stays at zero: the floor and the one-thread side fill in neither
// the stall figures nor the entry count, and zip leaves stallsOverLimit alone. cpuSeconds is the
// child's time for zip and this process's own for the other sides.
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
    // With forwarded channels zip writes straight to this program's output and error streams, so
    // the event loop has no pipe to drain and its stalls are not made worse by reading.
    zip.setProcessChannelMode(QProcess::ForwardedChannels);
    EventLoopWatchdog watchdog(10, 50);
    QEventLoop loop;
    QObject::connect(&zip, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started never emits finished, so without this second connection the
    // loop below would go on waiting.
    QObject::connect(&zip, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // The kernel adds a child to RUSAGE_CHILDREN only once it has been waited for. The first
    // reading leaves out earlier children and the second one, after zip has ended, includes this
    // one, so the difference is zip alone.
    const double cpuStart = process_figures::cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    watchdog.start();
    zip.start();
    loop.exec();
    // errorOccurred ends the loop too, and it can come while the process is not yet over. Waiting
    // here without a time limit makes the exit code, the archive's size and the child's processor
    // time final before they are read.
    if (zip.state() != QProcess::NotRunning)
        zip.waitForFinished(-1);
    Timing timing;
    timing.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    watchdog.stop();
    timing.cpuSeconds = process_figures::cpuSeconds(RUSAGE_CHILDREN) - cpuStart;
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

// Carries the result out of the coroutine, which has no caller to return or throw to. runPackage
// owns it on its stack and does not leave before done is set, so the raw pointers given to
// packOnce stay valid.
struct PackOutcome {
    RetaguardaPackage package;
    std::exception_ptr error;
    int entries = 0;
    bool done = false;
};

// The file list is taken by value because a coroutine keeps its parameters in its own frame: a
// reference could be left dangling after the first suspension. The outcome and the loop are
// pointers to objects that runPackage keeps alive.
QCoro::Task<> packOnce(QStringList files, PackOutcome *outcome, QEventLoop *loop) {
    try {
        // The entry count is the number of progress notices, not a figure read from the archive;
        // main compares it with the number of files.
        outcome->package = co_await createRetaguardaPackage(
            files, [outcome](int, int, const QString &) { ++outcome->entries; });
    } catch (...) {
        // Kept rather than thrown on, so that done is set and the loop is left after a failure as
        // well; runPackage throws it again once its clocks and the watchdog are stopped.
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
    // The watchdog's own time is read after it has started and again at the end, so that only what
    // it used during the package is taken off. With 12.0 s for the process and 0.3 s for the
    // watchdog the package is charged 11.7 s.
    const double watchdogCpuStart = watchdog.ownCpuSeconds();
    const double cpuStart = process_figures::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QCoro::Task<> task = packOnce(files, &outcome, &loop);
    // If the coroutine ran to its end without suspending, its quit came before exec and had no
    // effect; entering the loop then would wait for a quit that never comes.
    if (!outcome.done)
        loop.exec();
    Timing timing;
    timing.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    // The sampling thread is the benchmark's, not the package's.
    timing.cpuSeconds =
        process_figures::cpuSeconds() - cpuStart - (watchdog.ownCpuSeconds() - watchdogCpuStart);
    watchdog.stop();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    timing.worstStallMs = watchdog.worstMs();
    timing.stallsOverLimit = watchdog.stallsOverLimit();
    timing.size = outcome.package.size;
    timing.entries = outcome.entries;
    package = outcome.package;
    return timing;
}

// The floor: what deflating the same bytes costs at the least. One thread, zlib's deflate at
// level 6 with the archive library's own parameters (raw Deflate, 32 KiB window, memLevel 9,
// default strategy), one stream per file read in 1 MiB blocks; no CRC, no archive, the output
// counted and dropped.
Timing runFloor(const QStringList &files) {
    // Zeroed fields leave zalloc, zfree and opaque null, which tells zlib to use its default
    // allocator.
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The buffers and the deflate state are set up before the clocks start, so the floor pays for
    // reading and deflating and not for allocation.
    std::vector<unsigned char> in(1 << 20);
    std::vector<unsigned char> out(1 << 20);
    const double cpuStart = process_figures::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Timing timing;
    for (const QString &path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error("cannot read " + path.toStdString());
        // Starts a new stream with the same settings and the memory already allocated, so a file
        // does not refer back to the one before it.
        deflateReset(&stream);
        int result = Z_OK;
        // A 2.5 MiB file takes reads of 1 MiB, 1 MiB and 0.5 MiB, then one of 0 bytes that turns
        // the flush to Z_FINISH and ends the stream. An empty file goes to Z_FINISH on its first
        // read and still adds the few bytes of an empty stream.
        while (result != Z_STREAM_END) {
            const ssize_t got = ::read(fd, in.data(), in.size());
            if (got < 0) {
                ::close(fd);
                throw std::runtime_error("cannot read " + path.toStdString());
            }
            stream.next_in = in.data();
            stream.avail_in = uInt(got);
            const int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
            // A full output buffer means deflate may hold more, so it is called again with the
            // buffer emptied. Room left over means that it has taken in the whole block, and only
            // then may the next read overwrite the input.
            do {
                stream.next_out = out.data();
                stream.avail_out = uInt(out.size());
                result = deflate(&stream, flush);
                timing.size += qint64(out.size() - stream.avail_out);
            } while (stream.avail_out == 0 && result != Z_STREAM_END);
        }
        ::close(fd);
    }
    timing.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    timing.cpuSeconds = process_figures::cpuSeconds() - cpuStart;
    deflateEnd(&stream);
    return timing;
}

// Runs synchronously without an event loop or watchdog, so it has no stall to report. Only the
// thread count is changed from the default options, which makes the gap to the package row the
// cost of spreading the work.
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
    // A missing or extra entry fails here, and the loop below is then skipped, since it pairs
    // entry i with file i.
    bool ok = zip_get_num_entries(archive, 0) == files.size();
    std::vector<char> entryBuffer(1 << 20);
    for (int i = 0; ok && i < files.size(); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        QFile file(files[i]);
        // The order of the entries must be that of the files, with bare file names and Deflate as
        // the method; an entry that was merely stored fails even when its bytes are right.
        ok = QString::fromUtf8(stat.name) == QFileInfo(files[i]).fileName() &&
             stat.comp_method == ZIP_CM_DEFLATE && file.open(QIODevice::ReadOnly);
        zip_file_t *entry = ok ? zip_fopen_index(archive, zip_uint64_t(i), 0) : nullptr;
        ok = ok && entry;
        zip_int64_t got = 0;
        // Compared in blocks of at most 1 MiB, so memory does not grow with the file. fromRawData
        // wraps the buffer without copying it, and a file that ends too early gives a shorter
        // block, which is unequal.
        while (ok && (got = zip_fread(entry, entryBuffer.data(), entryBuffer.size())) > 0)
            ok = file.read(qint64(got)) == QByteArray::fromRawData(entryBuffer.data(), got);
        // got is 0 at the end of an entry and negative on a read error. The atEnd test catches a
        // file longer than its entry: with 1.5 MiB packed of 1.6 MiB the blocks agree, but 0.1 MiB
        // is left unread.
        ok = ok && got == 0 && file.atEnd();
        if (entry)
            zip_fclose(entry);
        if (!ok)
            std::printf("verify: entry %d (%s) differs\n", i, qPrintable(files[i]));
    }
    zip_close(archive);
    // A machine without unzip skips this step and keeps the result of the first reader.
    if (ok && !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        const std::string command =
            "unzip -tq '" + QFile::encodeName(path).toStdString() + "' >/dev/null";
        ok = std::system(command.c_str()) == 0;
        std::printf("verify: unzip -tq %s\n", ok ? "ok" : "FAILED");
    }
    return ok;
}

// MB is a million bytes here, and the throughput counts input, not output: 1000 MB packed to 250
// MB in 5 s shows 200.0 MB/s and a ratio of 0.250.
void printRow(const char *label, const Timing &t, qint64 input) {
    std::printf("%-26s %8.2f s %8.2f s %8.1f MB/s %12lld bytes  ratio %.3f", label, t.wallSeconds,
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
    int rounds = 5;
    QString zipProgram = QStringLiteral("zip");
    bool oneThread = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // Text that is no number converts to 0 and so gives one round. An option left without its
        // value at the end of the line matches no branch and ends in the usage text with exit code
        // 2.
        if ((args[i] == "--rounds" || args[i] == "--repeat") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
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
        const QStringList files = retaguardaFilesToUpload(folder);
        if (files.isEmpty())
            throw std::runtime_error("no table files in " + folder.toStdString());
        qint64 input = 0;
        // One read of everything first: every side then finds the files in the page cache.
        std::vector<char> block(4 << 20);
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read " + path.toStdString());
            while (file.read(block.data(), qint64(block.size())) > 0) {
            }
            input += file.size();
        }
        std::printf("folder %s: %lld files, %.1f MB; %d core(s), %d round(s), the order "
                    "alternating\n",
                    qPrintable(folder), static_cast<long long>(files.size()), double(input) / 1e6,
                    QThread::idealThreadCount(), rounds);
        std::printf("%-26s %10s %10s %13s %18s\n", "", "wall", "cpu", "throughput", "size");

        // The folder and what is left in it go when this object is destroyed, also when a round
        // throws.
        QTemporaryDir work(QDir::tempPath() + QStringLiteral("/pack-bench-XXXXXX"));
        std::vector<double> cpuRatios, oneThreadRatios, throughputRatios, zipCpuRatios;
        Timing lastZip, lastPack, lastFloor;
        double worstStall = 0;
        double zipStall = 0;
        int stalls = 0;
        bool verified = true;
        for (int round = 1; round <= rounds; ++round) {
            // Names a row after its side and round, for example "package, round 2".
            const auto tag = [round](const char *what) {
                return QStringLiteral("%1, round %2").arg(QLatin1String(what)).arg(round);
            };
            Timing floor, pack, single, zip;
            const auto runFloorSide = [&] {
                floor = runFloor(files);
                printRow(qPrintable(tag("zlib -6, one thread")), floor, input);
            };
            const auto runPackageSide = [&] {
                RetaguardaPackage package;
                pack = runPackage(files, package);
                printRow(qPrintable(tag("package")), pack, input);
                // The packing should give one notice per file. A different count fails the run but
                // does not stop it, so the remaining figures are still printed.
                if (pack.entries != files.size()) {
                    std::printf("package: %d entry notices for %lld files\n", pack.entries,
                                static_cast<long long>(files.size()));
                    verified = false;
                }
                // Read back in the first round only and after its timing is over. verify stands on
                // the left of && so that it runs even when the entry count has already failed.
                if (round == 1)
                    verified = verify(package.path, files) && verified;
                deleteRetaguardaPackage(package);
            };
            const auto runOneThreadSide = [&] {
                const QString out = work.filePath(QStringLiteral("one-thread.zip"));
                QFile::remove(out);
                single = runOneThread(files, out);
                QFile::remove(out);
                printRow(qPrintable(tag("package, one thread")), single, input);
            };
            const auto runZipSide = [&] {
                const QString out = work.filePath(QStringLiteral("zip.zip"));
                // zip adds to an archive that already exists, so a leftover would change both the
                // work and the size.
                QFile::remove(out);
                zip = runZip(zipProgram, files, out);
                QFile::remove(out);
                printRow(qPrintable(tag("zip -6")), zip, input);
            };
            // The order turns round from one round to the next, so that a change in the
            // machine's load weighs on every side alike.
            if (round % 2 == 1) {
                runFloorSide();
                runPackageSide();
                if (oneThread)
                    runOneThreadSide();
                runZipSide();
            } else {
                runZipSide();
                if (oneThread)
                    runOneThreadSide();
                runPackageSide();
                runFloorSide();
            }
            // Divides by the floor of the same round, so load that slows both sides largely
            // cancels out: 12.6 s over 12.0 s gives 1.050.
            cpuRatios.push_back(pack.cpuSeconds / floor.cpuSeconds);
            if (oneThread)
                oneThreadRatios.push_back(single.cpuSeconds / floor.cpuSeconds);
            // Turned the other way from the processor ratios: zip's time is on top, so more is
            // better. With 10 s for zip and 2.5 s for the package the package has 4 times the
            // throughput.
            throughputRatios.push_back(zip.wallSeconds / pack.wallSeconds);
            zipCpuRatios.push_back(zip.cpuSeconds / floor.cpuSeconds);
            lastZip = zip;
            lastPack = pack;
            lastFloor = floor;
            // The worst stall is the largest of the rounds, while the stalls over the limit are
            // added up across them.
            worstStall = std::max(worstStall, pack.worstStallMs);
            zipStall = std::max(zipStall, zip.worstStallMs);
            stalls += pack.stallsOverLimit;
        }

        const auto show = [](const char *key, const std::vector<double> &values) {
            const RoundSpread spread = roundSpreadOf(values);
            std::printf("%s: %.3f\n%s_low: %.3f\n%s_high: %.3f\n", key, spread.median, key,
                        spread.low, key, spread.high);
        };
        std::printf("\n%d rounds; each ratio is the median of the per-round ratios, with their "
                    "range\n",
                    rounds);
        std::printf("sizes: package %lld, zip -6 %lld, zlib -6 streams %lld bytes\n",
                    static_cast<long long>(lastPack.size), static_cast<long long>(lastZip.size),
                    static_cast<long long>(lastFloor.size));
        std::printf("event-loop stalls over 50 ms: %d (worst while zip ran: %.1f ms)\n", stalls,
                    zipStall);
        show("cpu_ratio", cpuRatios);
        if (oneThread)
            show("one_thread_cpu_ratio", oneThreadRatios);
        show("zip_cpu_ratio", zipCpuRatios);
        show("throughput_ratio", throughputRatios);
        // Taken from the last round's two sizes, not as a median like the time ratios.
        std::printf("size_ratio: %.4f\n", double(lastPack.size) / double(lastZip.size));
        std::printf("worst_stall_ms: %.1f\n", worstStall);
        // The high-water mark of this process over the whole run, so it includes the benchmark's
        // own buffers and the floor's; zip, being a child, is not in it.
        std::printf("peak_rss_mb: %.1f\n", double(process_figures::peakRssKb()) / 1024.0);
        std::printf("verified: %d\n", verified ? 1 : 0);
        return verified ? 0 : 1;
    } catch (const Failure &failure) {
        std::fprintf(stderr, "pack-bench: %s\n", qPrintable(failure.displayText()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pack-bench: %s\n", e.what());
    }
    return 1;
}
