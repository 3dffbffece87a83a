// Times the reading of a workbook as the spreadsheet screen does it (open, the first sheet's
// cells, then its row records, on a worker thread) against `unzip -p` inflating the workbook's
// XML parts to /dev/null; keeps the process's peak memory and the worst stall of the main event
// loop meanwhile.
// Both run in interleaved rounds; the figures are the medians of the rounds and their range.
//   xlsx-read-bench <workbook.xlsx> [--rounds N] [--unzip <program>]

#include "EventLoopWatchdog.h"
#include "ProcessFigures.h"
#include "RoundSpread.h"
#include "service/Failure.h"
#include "spreadsheet_import/SpreadsheetRows.h"
#include "spreadsheet_import/xlsx/XlsxWorkbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

struct ReadFigures {
    // open + sheet(0), then the row records, timed on the worker.
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double recordsSeconds = 0;
    // Releasing the records and the sheet afterwards (the screen does it off the event loop).
    double releaseSeconds = 0;
    double worstStallMs = 0;
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::size_t values = 0;
    std::size_t records = 0;
};

struct Timing {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

double megabytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// Reads the whole file and drops the bytes, so that the first timed run does not pay for the disk.
// The last block is usually short: read() then fails but gcount() is above zero, and the next call
// yields zero and ends the loop.
void warmPageCache(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
    }
}

struct XmlSizes {
    double all = 0;
    double sheets = 0; // the worksheet parts
};

// Inflated size of the XML parts, from the archive's directory.
XmlSizes xmlBytes(const std::string &path) {
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        throw std::runtime_error("cannot open " + path + " as a ZIP archive");
    XmlSizes total;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0)
            continue;
        const std::string name = stat.name;
        if (name.ends_with(".xml") || name.ends_with(".rels"))
            total.all += double(stat.size);
        if (name.starts_with("xl/worksheets/") && name.ends_with(".xml"))
            total.sheets += double(stat.size);
    }
    zip_discard(archive);
    return total;
}

// open + sheet(0) and the records on a worker; the main loop only runs the watchdog meanwhile.
// Both are released on the worker, as the screen does.
ReadFigures readOnWorker(const QString &path) {
    EventLoopWatchdog watchdog(10, 50);
    watchdog.start();
    QFutureWatcher<ReadFigures> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<ReadFigures>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([path] {
        ReadFigures counted;
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = process_figures::cpuSeconds();
        auto sheet = std::make_shared<const XlsxSheet>(XlsxWorkbook::open(path).sheet(0));
        const double readSeconds = double(clock.nsecsElapsed()) / 1e9;
        auto records = std::make_unique<SpreadsheetRows>(spreadsheetRowsFromSheet(sheet));
        counted.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
        counted.recordsSeconds = counted.wallSeconds - readSeconds;
        // Every thread: the part is inflated on one of its own.
        counted.cpuSeconds = process_figures::cpuSeconds() - cpuBefore;
        counted.rows = sheet->rowCount();
        counted.columns = sheet->width();
        counted.values = sheet->valueCount();
        counted.records = records->size();
        clock.restart();
        records.reset();
        sheet.reset();
        counted.releaseSeconds = double(clock.nsecsElapsed()) / 1e9;
        return counted;
    }));
    loop.exec();
    watchdog.stop();
    ReadFigures figures;
    try {
        figures = watcher.result();
    } catch (const QUnhandledException &wrapped) {
        std::rethrow_exception(wrapped.exception());
    }
    figures.worstStallMs = watchdog.worstMs();
    return figures;
}

// Runs unzip as a child process and times it from before the fork until it has been reaped, so
// process start-up counts as wall time.
Timing timeUnzip(const std::string &unzip, const std::string &path) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        // The child leaves through _exit, which skips the parent's exit handlers and does not
        // flush its copied stdio buffers a second time.
        if (null < 0)
            _exit(126);
        dup2(null, STDOUT_FILENO);
        // No shell is involved, so the patterns reach unzip unexpanded and it matches them against
        // the archive's entries. execlp returns only on failure; 127 then tells the parent that
        // the program could not be started.
        execlp(unzip.c_str(), unzip.c_str(), "-p", path.c_str(), "*.xml", "*.rels",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this child alone, where RUSAGE_CHILDREN would add up all earlier
    // runs.
    if (wait4(child, &status, 0, &usage) < 0)
        throw std::runtime_error("waiting for unzip failed");
    // A child killed by a signal has no exit code, hence the WIFEXITED test before WEXITSTATUS is
    // used.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(WIFEXITED(status) && WEXITSTATUS(status) == 127
                                     ? "cannot run " + unzip + " (install unzip or pass --unzip)"
                                     : unzip + " failed on " + path);
    Timing timing;
    timing.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // User and system time are added field by field: 1 s 900000 us plus 0 s 300000 us gives 1 +
    // 1.2 = 2.2 s.
    timing.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return timing;
}

// The median of the values, and their range.
} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    std::string path, unzip = "unzip";
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if ((std::strcmp(argv[i], "--rounds") == 0 || std::strcmp(argv[i], "--repeat") == 0) &&
            i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--unzip") == 0 && i + 1 < argc)
            unzip = argv[++i];
        else if (argv[i][0] != '-' && path.empty())
            path = argv[i];
        else
            rounds = 0;
    }
    if (path.empty() || rounds < 1) {
        std::fprintf(stderr, "usage: xlsx-read-bench <workbook.xlsx> [--rounds N] "
                             "[--unzip <program>]\n"
                             "  --rounds  rounds of one reading and one unzip -p each, the order "
                             "alternating (default 5)\n");
        return 2;
    }
    try {
        const XmlSizes xml = xmlBytes(path);
        warmPageCache(path);
        const long baselineKb = process_figures::currentRssKb();
        std::vector<double> ratios, readings, unzips;
        ReadFigures last;
        double worstStall = 0;
        for (int round = 0; round < rounds; ++round) {
            // Each round runs both, one after the other, the first one alternating, so that a
            // change of the machine's load weighs on both alike.
            ReadFigures read;
            Timing timing;
            if (round % 2 == 0) {
                read = readOnWorker(QString::fromStdString(path));
                timing = timeUnzip(unzip, path);
            } else {
                timing = timeUnzip(unzip, path);
                read = readOnWorker(QString::fromStdString(path));
            }
            worstStall = std::max(worstStall, read.worstStallMs);
            ratios.push_back(read.wallSeconds / timing.wallSeconds);
            readings.push_back(read.wallSeconds);
            unzips.push_back(timing.wallSeconds);
            std::printf("round %d: reading %.3f s wall (records %.3f s, cpu %.3f s), unzip -p "
                        "%.3f s wall (cpu %.3f s), ratio %.3f\n",
                        round + 1, read.wallSeconds, read.recordsSeconds, read.cpuSeconds,
                        timing.wallSeconds, timing.cpuSeconds, ratios.back());
            last = read;
        }
        const double peakBytes = double(process_figures::peakRssKb()) * 1024.0;
        const RoundSpread ratio = roundSpreadOf(ratios), reading = roundSpreadOf(readings),
                          unzipped = roundSpreadOf(unzips);
        std::printf("workbook: %s, XML parts %.1f MB inflated, %.1f MB of them sheets\n",
                    path.c_str(), megabytes(xml.all), megabytes(xml.sheets));
        std::printf("sheet: %zu rows x %zu columns, %zu cells with a value, %zu records\n",
                    last.rows, last.columns, last.values, last.records);
        std::printf("%d rounds; medians, and the range in brackets\n", rounds);
        std::printf("reading (open + sheet(0) + records on a worker): %.3f s [%.3f, %.3f]\n",
                    reading.median, reading.low, reading.high);
        std::printf("unzip -p of the XML parts to /dev/null: %.3f s [%.3f, %.3f]\n",
                    unzipped.median, unzipped.low, unzipped.high);
        std::printf("peak RSS: %.1f MB (%.1f MB before reading)\n", megabytes(peakBytes),
                    double(baselineKb) / 1024.0);
        std::printf("worst_stall_ms: %.1f\n", worstStall);
        std::printf("peak_rss_xml_ratio: %.3f\n", peakBytes / xml.all);
        std::printf("peak_rss_ratio: %.3f\n", peakBytes / xml.sheets);
        std::printf("ratio_low: %.3f\n", ratio.low);
        std::printf("ratio_high: %.3f\n", ratio.high);
        std::printf("ratio: %.3f\n", ratio.median);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "xlsx-read-bench: %s\n", failure.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "xlsx-read-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
