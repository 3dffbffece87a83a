/*
 * Times one DatabaseCopy in three parts: until the callback ends the read transaction, until the
 * digest is ready, and until the copy is destroyed.
 */
#include "CopyTiming.h"

#include "pos_import/DatabaseCopy.h"
#include "pos_import/SqlConnection.h"

#include <QElapsedTimer>
#include <memory>

namespace {
double seconds(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}
} // namespace

CopyFigures timeDatabaseCopy(const QString &database) {
    CopyFigures figures;
    QElapsedTimer timer;
    timer.start();
    SqlConnection file = SqlConnection::openReadOnly(database);
    file.execute("BEGIN");
    // SQLite's BEGIN alone takes no lock; this first read is what makes the transaction hold the
    // file.
    file.execute("SELECT COUNT(*) FROM sqlite_master");
    std::unique_ptr<DatabaseCopy> copy = DatabaseCopy::make(database, [&] {
        file.execute("COMMIT");
        figures.held = seconds(timer);
    });
    figures.digest = copy->sha256(); // waits for it
    figures.total = seconds(timer);
    timer.restart();
    copy.reset();
    figures.remove = seconds(timer);
    return figures;
}
