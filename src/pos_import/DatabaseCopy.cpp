#include "pos_import/DatabaseCopy.h"

#include "core/TemporaryFolders.h"
#include "pos_import/SqlConnection.h"
#include "service/Failure.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <sqlite3.h>

namespace {

// The text SQLite gives for the last failure of `db`, or for `code` when there is no connection.
QString sqliteText(sqlite3 *db, int code) {
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

struct ClosedOnExit {
    sqlite3 *db = nullptr;
    ~ClosedOnExit() { sqlite3_close_v2(db); }
};

} // namespace

std::unique_ptr<DatabaseCopy> DatabaseCopy::make(SqlConnection &source) {
    const TemporaryFolderKind &kind = temporary_folders::caxtorCopy();
    QString error;
    const QString folder = temporary_folders::create(kind, &error);
    if (folder.isEmpty())
        throw Failure::program(
            QStringLiteral("Nao foi possivel criar a pasta temporaria da copia da base: %1")
                .arg(error));
    // From here on, whatever was written goes with the object.
    std::unique_ptr<DatabaseCopy> copy(
        new DatabaseCopy(folder, folder + u'/' + kind.files.constFirst()));

    ClosedOnExit target;
    // SQLite takes UTF-8 names on every system (a user folder may have accents).
    const int opened =
        sqlite3_open_v2(copy->m_path.toUtf8().constData(), &target.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK)
        throw Failure::program(sqliteText(target.db, opened));
    // A new file that nobody else opens, thrown away when anything fails: neither a journal
    // nor syncs are of use.
    if (sqlite3_exec(target.db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        throw Failure::program(sqliteText(target.db, SQLITE_ERROR));
    sqlite3_backup *backup =
        sqlite3_backup_init(target.db, "main", source.database().getHandle(), "main");
    if (!backup)
        throw Failure::program(sqliteText(target.db, SQLITE_ERROR));
    // One step: the source's read transaction is held for the whole copy, so nothing written
    // meanwhile can make the backup start over or mix two states.
    const int stepped = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        throw Failure::program(sqliteText(target.db, stepped));
    const int closed = sqlite3_close(target.db);
    if (closed != SQLITE_OK)
        throw Failure::program(sqliteText(target.db, closed));
    target.db = nullptr;
    return copy;
}

DatabaseCopy::~DatabaseCopy() {
    for (const QString &name : temporary_folders::caxtorCopy().files)
        QFile::remove(m_folder + u'/' + name);
    QDir().rmdir(m_folder);
}

bool roomForDatabaseCopy(qint64 size, qint64 available) {
    // The copy, a tenth more, and 256 MB left over.
    const qint64 needed = size + size / 10 + (qint64(256) << 20);
    return available < 0 || available >= needed;
}

qint64 freeBytesIn(const QString &folder) {
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}
