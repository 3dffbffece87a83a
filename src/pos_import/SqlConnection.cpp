#include "pos_import/SqlConnection.h"

#include "pos_import/SqlStatement.h"
#include "service/Failure.h"

#include <sqlite3.h>

SqlConnection SqlConnection::openReadOnly(const QString &path) {
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw Failure::platform(message);
    }
    // A read-only connection cannot checkpoint a WAL file into the database anyway; say so
    // explicitly so that closing the last connection never tries.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return SqlConnection(db);
}

SqlConnection::SqlConnection(SqlConnection &&other) noexcept
    : m_db(other.m_db) {
    other.m_db = nullptr;
}

SqlConnection::~SqlConnection() {
    // close_v2 also closes a connection whose statements are still being unwound.
    if (m_db)
        sqlite3_close_v2(m_db);
}

SqlStatement SqlConnection::prepare(const char *sql) {
    return SqlStatement(*this, sql);
}

void SqlConnection::execute(const char *sql) {
    SqlStatement statement(*this, sql);
    while (statement.step()) {
    }
}

void SqlConnection::raiseError() const {
    throw Failure::platform(QString::fromUtf8(sqlite3_errmsg(m_db)));
}
