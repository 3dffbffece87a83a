#include "ImportPass.h"
#include "ImportQueries.h"
#include "ShellRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: pos-read-bench <database> [--shell-db <database>] [--sqlite3 <program>] "
                 "[--repeat N] [--check-bodies]\n"
                 "  --shell-db  database the sqlite3 shell reads (default: the same database)\n"
                 "  --sqlite3   the sqlite3 command-line shell (default: sqlite3 on the PATH)\n"
                 "  --repeat    runs both N times, alternating, and keeps the fastest of each "
                 "(default 1)\n"
                 "  --check-bodies  only checks that every request body equals the dump() of\n"
                 "              the same body built as a JSON value; no timing\n");
}

// Both timings start with the file in the page cache, so neither pays for the first read.
void warmPageCache(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

double megabytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

void printPass(const ImportPassResult &pass) {
    std::printf("  %-20s %8s %8s %8s %8s %9s %8s %9s\n", "phase", "records", "wall s", "cpu s",
                "requests", "body MB", "RSS MB", "peak MB");
    for (const auto &phase : pass.phases)
        std::printf("  %-20s %8zu %8.3f %8.3f %8zu %9.1f %8.1f %9.1f\n", phase.name.c_str(),
                    phase.records, phase.wallSeconds, phase.cpuSeconds, phase.requests,
                    megabytes(static_cast<double>(phase.bodyBytes)),
                    static_cast<double>(phase.rssKbAfter) / 1024.0,
                    static_cast<double>(phase.peakRssKbAfter) / 1024.0);
}

void printShell(const ShellTiming &shell, const std::vector<std::string> &queries) {
    std::printf("  %8s %8s  %s\n", "wall s", "cpu s", "query");
    for (std::size_t i = 0; i < queries.size(); ++i) {
        std::string head;
        for (char c : queries[i]) {
            if (c == '\n' || c == ' ') {
                if (!head.empty() && head.back() != ' ')
                    head += ' ';
            } else {
                head += c;
            }
        }
        if (head.size() > 72)
            head = head.substr(0, 69) + "...";
        const bool timed = i < shell.querySeconds.size();
        std::printf("  %8.3f %8.3f  %s\n", timed ? shell.querySeconds[i] : 0.0,
                    timed ? shell.queryCpuSeconds[i] : 0.0, head.c_str());
    }
}

} // namespace

int main(int argc, char **argv) {
    std::string database, shellDatabase, shell = "sqlite3";
    int repeat = 1;
    bool checkBodies = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shell-db") == 0 && i + 1 < argc)
            shellDatabase = argv[++i];
        else if (std::strcmp(argv[i], "--sqlite3") == 0 && i + 1 < argc)
            shell = argv[++i];
        else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--check-bodies") == 0)
            checkBodies = true;
        else if (argv[i][0] != '-' && database.empty())
            database = argv[i];
        else {
            usage();
            return 2;
        }
    }
    if (database.empty() || repeat < 1) {
        usage();
        return 2;
    }
    if (shellDatabase.empty())
        shellDatabase = database;

    try {
        for (const auto &path : {database, shellDatabase})
            if (!std::filesystem::is_regular_file(path))
                throw std::runtime_error("no database at " + path);
        if (checkBodies) {
            const ImportPassResult pass = ImportPass::run(QString::fromStdString(database), true);
            std::size_t requests = 0;
            for (const auto &phase : pass.phases)
                requests += phase.requests;
            std::printf("%zu request bodies equal the dump() of the same body\n", requests);
            return 0;
        }
        const double fileBytes = static_cast<double>(std::filesystem::file_size(database));
        const std::vector<std::string> queries = ImportQueries::inImportOrder();
        warmPageCache(database);
        if (shellDatabase != database)
            warmPageCache(shellDatabase);

        // Alternating runs share whatever else the machine does; the fastest of each is the
        // one least disturbed by it.
        ImportPassResult bestPass;
        ShellTiming bestShell;
        for (int run = 0; run < repeat; ++run) {
            ImportPassResult pass = ImportPass::run(QString::fromStdString(database));
            if (run == 0 || pass.wallSeconds < bestPass.wallSeconds)
                bestPass = std::move(pass);
            ShellTiming timing = ShellRun::time(shell, shellDatabase, queries);
            if (run == 0 || timing.wallSeconds < bestShell.wallSeconds)
                bestShell = std::move(timing);
        }
        // The shell runs as a child process, so it never counts in this figure.
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        const double peakRssBytes = static_cast<double>(self.ru_maxrss) * 1024.0;

        std::printf("database: %s (%.1f MB)\n", database.c_str(), megabytes(fileBytes));
        std::printf("reader pass (read, then build and serialise every request body):\n");
        printPass(bestPass);
        std::printf("sqlite3 shell, same queries, output to /dev/null, on %s:\n",
                    shellDatabase.c_str());
        printShell(bestShell, queries);
        if (repeat > 1)
            std::printf("fastest of %d runs each\n", repeat);
        std::printf("reader wall time: %.3f s (cpu %.3f s)\n", bestPass.wallSeconds,
                    bestPass.cpuSeconds);
        std::printf("shell wall time: %.3f s (cpu %.3f s)\n", bestShell.wallSeconds,
                    bestShell.cpuSeconds);
        std::printf("cpu ratio: %.3f\n", bestPass.cpuSeconds / bestShell.cpuSeconds);
        std::printf("peak RSS: %.1f MB of a %.1f MB file\n", megabytes(peakRssBytes),
                    megabytes(fileBytes));
        std::printf("peak_rss_ratio: %.3f\n", peakRssBytes / fileBytes);
        std::printf("ratio: %.3f\n", bestPass.wallSeconds / bestShell.wallSeconds);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pos-read-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
