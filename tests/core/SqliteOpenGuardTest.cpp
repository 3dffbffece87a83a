#include "core/SqliteOpenGuard.h"
#include "support/FifoFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

// SQLite's answer to opening `path` read-only, as a path is opened by the readers.
int openReadOnly(const QString &path) {
    sqlite3 *db = nullptr;
    const int code =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    int result = code;
    if (code == SQLITE_OK)
        result = sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return result;
}

} // namespace

class SqliteOpenGuardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A path that passed its check and was then swapped for a FIFO: SQLite's own open fails at
    // once instead of waiting for a writer; databases open as before.
    void fifoSwappedInDoesNotHoldTheOpen() {
        guardSqliteOpens();
        guardSqliteOpens(); // a second call changes nothing
        QTemporaryDir folder;
        QVERIFY(folder.isValid());

        const QString database = folder.filePath(QStringLiteral("base.db"));
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE t (a); INSERT INTO t VALUES (1)", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        QCOMPARE(openReadOnly(database), SQLITE_OK);

        test_support::FifoFixture fifo(folder.filePath(QStringLiteral("fila.db")));
        if (!fifo.supported())
            QSKIP("This system has no FIFOs in its file system.");
        QCOMPARE(openReadOnly(folder.filePath(QStringLiteral("fila.db"))), SQLITE_CANTOPEN);
        QVERIFY2(!fifo.released(), "the open waited on the FIFO");
    }
};

QTEST_GUILESS_MAIN(SqliteOpenGuardTest)
#include "SqliteOpenGuardTest.moc"
