#include "ImportPass.h"
#include "ImportQueries.h"
#include "ShellRun.h"
#include "pos_import/CaxtorQueries.h"

#include <QCoreApplication>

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
                 "[--repeat N] [--pause-ms N] [--check-bodies]\n"
                 "  --shell-db  database the sqlite3 shell reads (default: the same database)\n"
                 "  --sqlite3   the sqlite3 command-line shell (default: sqlite3 on the PATH)\n"
                 "  --repeat    runs both N times, alternating, and keeps the fastest of each "
                 "(default 1)\n"
                 "  --pause-ms  waits N ms after each request body, as the wire would: the\n"
                 "              reading's worker sleeps between its batches as in an import\n"
                 "  --check-bodies  only checks that every request body equals the dump() of\n"
                 "              the same body built from the list readers' records; no timing\n");
}

// Both timings start with the file in the page cache, so neither pays for the first read.
void warmPageCache(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // The last read usually comes up short and sets the fail state, yet gcount() is still above
    // zero, so the loop goes round once more and ends when a read returns nothing.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

double megabytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// The shell's own timer summed per stage: wall and processor seconds.
struct ShellStage {
    double wall = 0;
    double cpu = 0;
};

std::vector<ShellStage> shellByStage(const ShellTiming &shell,
                                     const std::vector<QueryGroup> &groups) {
    std::vector<ShellStage> stages;
    std::size_t query = 0;
    for (const auto &group : groups) {
        ShellStage stage;
        for (const std::string &sql : group.queries) {
            if (sql.starts_with('.'))
                continue; // a setting of the shell, not timed
            if (query < shell.querySeconds.size()) {
                stage.wall += shell.querySeconds[query];
                stage.cpu += shell.queryCpuSeconds[query];
            }
            ++query;
        }
        stages.push_back(stage);
    }
    return stages;
}

// A zero divisor gives 0, so a stage with no shell time prints 0.00 instead of infinity.
double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

// One line per stage: the reader's phase beside the shell running that stage's queries.
void printStages(const ImportPassResult &pass, const ShellTiming &shell,
                 const std::vector<QueryGroup> &groups) {
    const std::vector<ShellStage> shellStages = shellByStage(shell, groups);
    std::printf("  %-18s %8s %8s %8s %8s %8s %6s %6s %8s %9s %9s\n", "stage", "records", "wall s",
                "cpu s", "shell s", "sh cpu s", "ratio", "cpu r", "requests", "body MB", "peak MB");
    for (const auto &phase : pass.phases) {
        // Starts at zero for each phase, so a phase without a group of the same name shows empty
        // shell columns and not the previous phase's figures.
        ShellStage shellStage;
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (groups[i].name == phase.name)
                shellStage = shellStages[i];
        std::printf("  %-18s %8zu %8.3f %8.3f %8.3f %8.3f %6.2f %6.2f %8zu %9.1f %9.1f\n",
                    phase.name.c_str(), phase.records, phase.wallSeconds, phase.cpuSeconds,
                    shellStage.wall, shellStage.cpu, ratio(phase.wallSeconds, shellStage.wall),
                    ratio(phase.cpuSeconds, shellStage.cpu), phase.requests,
                    megabytes(static_cast<double>(phase.bodyBytes)),
                    static_cast<double>(phase.peakRssKbAfter) / 1024.0);
    }
}

} // namespace

int main(int argc, char **argv) {
    // The reading's results come back through the event loop.
    QCoreApplication application(argc, argv);
    std::string database, shellDatabase, shell = "sqlite3";
    int repeat = 1;
    int pauseMs = 0;
    bool checkBodies = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shell-db") == 0 && i + 1 < argc)
            shellDatabase = argv[++i];
        else if (std::strcmp(argv[i], "--sqlite3") == 0 && i + 1 < argc)
            shell = argv[++i];
        else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--pause-ms") == 0 && i + 1 < argc)
            pauseMs = std::atoi(argv[++i]);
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
            std::printf("%zu request bodies equal the dump() of the list readers' records\n",
                        requests);
            return 0;
        }
        const double fileBytes = static_cast<double>(std::filesystem::file_size(database));
        const std::vector<QueryGroup> groups = ImportQueries::inImportOrder();
        std::vector<std::string> queries;
        for (const auto &group : groups)
            queries.insert(queries.end(), group.queries.begin(), group.queries.end());
        warmPageCache(database);
        if (shellDatabase != database)
            warmPageCache(shellDatabase);

        // Alternating runs share whatever else the machine does; the fastest of each is the
        // one least disturbed by it.
        ImportPassResult bestPass;
        ShellTiming bestShell;
        // In its list mode the shell writes a blob's bytes only up to the first zero byte (about
        // 1 MB of 157 MB of photos at scale 1): its photos query reads every blob but prints
        // almost nothing. In quote mode it prints every blob whole as text (X'hex', two
        // characters a byte, where Base64 takes four for three): that is the photos stage's
        // like, timed on its own so the totals above stay those of the same queries.
        const std::vector<std::string> photosAsText{".mode quote", ImportQueries::photosLimit(),
                                                    caxtor_queries::photosWithin};
        double bestPhotosAsText = 0;
        for (int run = 0; run < repeat; ++run) {
            ImportPassResult pass =
                ImportPass::run(QString::fromStdString(database), false, pauseMs);
            if (run == 0 || pass.wallSeconds < bestPass.wallSeconds)
                bestPass = std::move(pass);
            ShellTiming timing = ShellRun::time(shell, shellDatabase, queries);
            if (run == 0 || timing.wallSeconds < bestShell.wallSeconds)
                bestShell = std::move(timing);
            const ShellTiming photos = ShellRun::time(shell, shellDatabase, photosAsText);
            if (!photos.querySeconds.empty() &&
                (run == 0 || photos.querySeconds[0] < bestPhotosAsText))
                bestPhotosAsText = photos.querySeconds[0];
        }
        // The shell runs as a child process, so it never counts in this figure.
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        const double peakRssBytes = static_cast<double>(self.ru_maxrss) * 1024.0;

        std::printf("database: %s (%.1f MB)\n", database.c_str(), megabytes(fileBytes));
        std::printf("reader pass (slice streams, every request body built as text) beside the "
                    "sqlite3 shell running the same queries on %s, output to /dev/null:\n",
                    shellDatabase.c_str());
        printStages(bestPass, bestShell, groups);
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
        // The photos stage beside the shell printing the same blobs as text, and beside its
        // list mode (reading every blob, printing little of it): the floor of reading them.
        const std::vector<ShellStage> shellStages = shellByStage(bestShell, groups);
        for (const auto &phase : bestPass.phases)
            for (std::size_t i = 0; i < groups.size(); ++i)
                if (groups[i].name == phase.name && phase.name == "photos") {
                    std::printf("photos stage %.3f s; shell printing the blobs as text (quote "
                                "mode) %.3f s; shell reading them (list mode) %.3f s\n",
                                phase.wallSeconds, bestPhotosAsText, shellStages[i].wall);
                    std::printf("photos_read_ratio: %.3f\n",
                                ratio(phase.wallSeconds, shellStages[i].wall));
                    std::printf("photos_ratio: %.3f\n", ratio(phase.wallSeconds, bestPhotosAsText));
                }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pos-read-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
