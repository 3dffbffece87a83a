#include "pos_import/SqlConnection.h"

#include "pos_import/SqlStatement.h"
#include "service/Failure.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

SqlConnection SqlConnection::openReadOnly(const QString &path) {
    try {
        // A connection is used by one thread at a time, so SQLite need not lock it on every
        // call (which costs a mutex per column value read).
        SqlConnection connection(SQLite::Database(path.toUtf8().constData(),
                                                  SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX));
        // A read-only connection cannot checkpoint a WAL file into the database anyway; say
        // so explicitly so that closing the last connection never tries.
        sqlite3_db_config(connection.m_db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1,
                          nullptr);
        return connection;
    } catch (const SQLite::Exception &error) {
        throw Failure::platform(QString::fromUtf8(error.what()));
    }
}

SqlStatement SqlConnection::prepare(const char *sql) {
    return SqlStatement(*this, sql);
}

void SqlConnection::execute(const char *sql) {
    SqlStatement statement(*this, sql);
    while (statement.step()) {
    }
}
