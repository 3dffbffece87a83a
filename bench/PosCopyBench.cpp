// The point-of-sale database copy against `cp`, and what letting go of a reading costs the
// event loop, in interleaved rounds (see bench/README.md).
#include "CopyTiming.h"
#include "RoundSpread.h"
#include "core/BackgroundRelease.h"
#include "pos_import/CaxtorImportReading.h"
#include "pos_import/DatabaseCopy.h"
#include "pos_import/DatabaseHash.h"
#include "pos_import/SqlConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <sqlite3.h>
#include <vector>

namespace {

double seconds(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// The time includes starting the cp process. The copy is removed after the clock is read, so the
// removal is not charged and the next round writes a new file.
double cpOnce(const QString &db, const QString &folder) {
    const QString target = folder + "/cp.db";
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute("cp", {db, target}) != 0)
        throw std::runtime_error("cp failed");
    const double took = seconds(timer);
    QFile::remove(target);
    return took;
}

// The copy as it was made before: SQLite's online backup in one step.
double backupOnce(const QString &db, const QString &folder) {
    const QString target = folder + "/backup.db";
    QElapsedTimer timer;
    timer.start();
    sqlite3 *source = nullptr, *copy = nullptr;
    sqlite3_open_v2(db.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr);
    // BEGIN alone takes no lock in SQLite; it is the SELECT that starts the read transaction, so
    // the source stays at one state for the whole copy.
    sqlite3_exec(source, "BEGIN; SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_open_v2(target.toUtf8().constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    // Without a journal and without syncing, the copy is not held up by a rollback file or by
    // waiting for the disk.
    sqlite3_exec(copy, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr,
                 nullptr);
    sqlite3_backup *backup = sqlite3_backup_init(copy, "main", source, "main");
    // A page count of -1 copies everything that remains in one call, and only SQLITE_DONE means
    // that it is complete. The result is tested further down, once both connections are closed.
    const int stepped = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    sqlite3_close(copy);
    sqlite3_exec(source, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(source);
    const double took = seconds(timer);
    if (stepped != SQLITE_DONE)
        throw std::runtime_error("backup failed");
    QFile::remove(target);
    return took;
}

// The longest the event loop waits when the last owner of a reading that copied lets it go.
double dropStallOnce(const QString &db) {
    std::shared_ptr<CaxtorImportReading> reading;
    std::exception_ptr failure;
    QEventLoop loop;
    // The coroutine reaches its captures through the lambda object, which therefore has a name and
    // outlives the loop; a temporary lambda would be gone while the coroutine was still suspended.
    auto open = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<std::shared_ptr<CaxtorImportReading>> opening =
                CaxtorImportReading::open(db);
            reading = co_await opening;
        } catch (...) {
            failure = std::current_exception();
        }
        loop.quit();
    };
    QCoro::Task<> opening = open();
    loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    QElapsedTimer timer;
    timer.start();
    // Only this release is timed, not the opening before it: it is what the thread of the event
    // loop would have to sit through.
    reading.reset();
    const double took = seconds(timer);
    // Outside the timed span, but before returning, so that work still going on in the background
    // does not run into the next round's measurements.
    waitForBackgroundReleases();
    return took;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int rounds = 5;
    // The option and its value are taken out of the list, so exactly one argument, the database,
    // must remain wherever the option stood.
    if (const int at = int(args.indexOf("--rounds")); at >= 0 && at + 1 < args.size()) {
        rounds = std::max(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: pos-copy-bench <database> [--rounds N]\n");
        return 2;
    }
    const QString db = args.first();
    QTemporaryDir temp(QDir::tempPath() + "/pos-copy-bench-XXXXXX");
    const QString expected = databaseHashOf(db); // also puts the file in the page cache
    std::printf("database: %s, %.1f MB, %d rounds\n", qPrintable(db),
                double(QFile(db).size()) / 1e6, rounds);
    std::printf("%5s %8s %9s %9s %9s %9s %11s %11s\n", "round", "cp s", "backup s", "held s",
                "copy s", "held/cp", "remove ms", "drop ms");

    std::vector<double> heldRatio, totalRatio, backupRatio, removeMs, dropMs;
    bool digestsAgree = true;
    for (int round = 1; round <= rounds; ++round) {
        const double cp = cpOnce(db, temp.path());
        const double backup = backupOnce(db, temp.path());
        const CopyFigures copy = timeDatabaseCopy(db);
        const double drop = dropStallOnce(db);
        // Once one round's digest differs this stays false, and the run misses its goals whatever
        // the times are.
        digestsAgree = digestsAgree && copy.digest == expected;
        // The copy is set against the cp of the same round: 0.42 s held over 0.40 s gives 1.05.
        heldRatio.push_back(copy.held / cp);
        totalRatio.push_back(copy.total / cp);
        backupRatio.push_back(backup / cp);
        removeMs.push_back(copy.remove * 1e3);
        dropMs.push_back(drop * 1e3);
        std::printf("%5d %8.3f %9.3f %9.3f %9.3f %9.2f %11.2f %11.3f\n", round, cp, backup,
                    copy.held, copy.total, copy.held / cp, copy.remove * 1e3, drop * 1e3);
    }

    const auto line = [](const char *name, const RoundSpread &s) {
        std::printf("%-28s median %8.3f  range %8.3f to %8.3f\n", name, s.median, s.low, s.high);
    };
    const RoundSpread held = roundSpreadOf(heldRatio), drop = roundSpreadOf(dropMs);
    line("backup_vs_cp (before)", roundSpreadOf(backupRatio));
    line("copy_held_vs_cp", held);
    line("copy_with_digest_vs_cp", roundSpreadOf(totalRatio));
    line("remove_ms (before: on loop)", roundSpreadOf(removeMs));
    line("drop_stall_ms", drop);
    std::printf("digest_equals_file: %s\n", digestsAgree ? "yes" : "no");
    // The copy is judged by its median, so one slow round does not fail it, but the drop by its
    // highest value: a single drop of 17 ms in five rounds misses the goal. The exit code follows
    // this result.
    const bool met = held.median <= 1.1 && drop.high <= 16 && digestsAgree;
    std::printf("goals (copy held <= 1.1 x cp, drop stall <= 16 ms, same digest): %s\n",
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
