#include "pos_import/SqlConnection.h"

#include "core/SqliteOpenGuard.h"
#include "pos_import/LegacyValues.h"
#include "pos_import/SqlStatement.h"
#include "service/Failure.h"

#include <SQLiteCpp/Exception.h>
#include <algorithm>
#include <atomic>
#include <limits>
#include <sqlite3.h>

namespace {

std::atomic<int> busyTimeoutMs{int(SqlConnection::defaultBusyTimeout.count())};

// legacy_text(value): the records' text form of a value, for joining rows by it in SQL.
void legacyText(sqlite3_context *context, int, sqlite3_value **arguments) {
    sqlite3_value *argument = arguments[0];
    SqlValue value;
    switch (sqlite3_value_type(argument)) {
    case SQLITE_INTEGER:
        value = SqlValue::ofInteger(sqlite3_value_int64(argument));
        break;
    case SQLITE_FLOAT:
        value = SqlValue::ofReal(sqlite3_value_double(argument));
        break;
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argument));
        value = SqlValue::ofText({text, std::size_t(sqlite3_value_bytes(argument))});
        break;
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(sqlite3_value_blob(argument));
        const auto size = std::size_t(sqlite3_value_bytes(argument));
        value = SqlValue::ofBlob(blob ? std::string_view(blob, size) : std::string_view());
        break;
    }
    default:
        break;
    }
    const std::string text = legacy::text(value);
    sqlite3_result_text(context, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

SqlConnection SqlConnection::openReadOnly(const QString &path) {
    guardSqliteOpens(); // a path swapped for a FIFO after its check must not hang the open
    try {
        // A connection is used by one thread at a time, so SQLite need not lock it on every
        // call (which costs a mutex per column value read).
        SqlConnection connection(SQLite::Database(path.toUtf8().constData(),
                                                  SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX));
        // A read-only connection cannot checkpoint a WAL file into the database anyway; say
        // so explicitly so that closing the last connection never tries.
        sqlite3_db_config(connection.m_db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1,
                          nullptr);
        sqlite3_busy_timeout(connection.m_db.getHandle(), busyTimeoutMs.load());
        sqlite3_create_function_v2(connection.m_db.getHandle(), "legacy_text", 1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   &legacyText, nullptr, nullptr, nullptr);
        return connection;
    } catch (const SQLite::Exception &error) {
        throw Failure::platform(QString::fromUtf8(error.what()));
    }
}

std::chrono::milliseconds SqlConnection::busyTimeout() {
    return std::chrono::milliseconds(busyTimeoutMs.load());
}

void SqlConnection::setBusyTimeout(std::chrono::milliseconds timeout) {
    busyTimeoutMs = int(timeout.count());
}

SqlStatement SqlConnection::prepare(const char *sql) {
    return SqlStatement(*this, sql);
}

void SqlConnection::execute(const char *sql) {
    SqlStatement statement(*this, sql);
    while (statement.step()) {
    }
}

void SqlConnection::limitValueBytes(std::size_t bytes) {
    sqlite3_limit(m_db.getHandle(), SQLITE_LIMIT_LENGTH,
                  int(std::min<std::size_t>(bytes, std::size_t(std::numeric_limits<int>::max()))));
}
