#include "pos_import/SqlStatement.h"

#include "pos_import/SqlConnection.h"
#include "service/Failure.h"

#include <algorithm>
#include <sqlite3.h>

SqlStatement::SqlStatement(SqlConnection &connection, const char *sql)
    : m_connection(&connection) {
    if (sqlite3_prepare_v2(connection.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        connection.raiseError();
    }
    const int count = sqlite3_column_count(m_stmt);
    m_columns.reserve(count);
    for (int i = 0; i < count; ++i)
        m_columns.insert_or_assign(std::string(sqlite3_column_name(m_stmt, i)), i);
}

SqlStatement::SqlStatement(SqlStatement &&other) noexcept
    : m_connection(other.m_connection)
    , m_stmt(other.m_stmt)
    , m_columns(std::move(other.m_columns))
    , m_lookups(std::move(other.m_lookups))
    , m_nextLookup(other.m_nextLookup)
    , m_firstRow(other.m_firstRow)
    , m_stepped(other.m_stepped) {
    other.m_stmt = nullptr;
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(m_stmt);
}

bool SqlStatement::step() {
    m_nextLookup = 0;
    m_firstRow = !m_stepped;
    m_stepped = true;
    switch (sqlite3_step(m_stmt)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        m_connection->raiseError();
    }
}

SqlValue SqlStatement::value(int column) const {
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return SqlValue::ofInteger(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return SqlValue::ofReal(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return SqlValue::ofText(
            {text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))});
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
        return SqlValue::ofBlob(blob ? std::string_view(blob, size) : std::string_view());
    }
    default:
        return SqlValue::null();
    }
}

int SqlStatement::indexOf(std::string_view name) const {
    const auto found = m_columns.find(name);
    return found == m_columns.end() ? -1 : found->second;
}

int SqlStatement::rowIndexOf(std::string_view name) const {
    // A record that skips or adds a column on some rows falls back to the map for that
    // name and picks the sequence up again a few names further on.
    const std::size_t end = std::min(m_lookups.size(), m_nextLookup + 4);
    for (std::size_t i = m_nextLookup; i < end; ++i) {
        if (m_lookups[i].name == name) {
            m_nextLookup = i + 1;
            return m_lookups[i].index;
        }
    }
    const int index = indexOf(name);
    if (m_firstRow) {
        m_lookups.push_back({std::string(name), index});
        m_nextLookup = m_lookups.size();
    }
    return index;
}

std::string_view SqlStatement::sqliteText(int column) const {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))};
}

SqlValue SqlRow::operator[](std::string_view column) const {
    const int index = m_statement->rowIndexOf(column);
    if (index < 0)
        throw Failure::platform(QStringLiteral("no such column: %1")
                                    .arg(QString::fromUtf8(column.data(), column.size())));
    return m_statement->value(index);
}

bool SqlRow::has(std::string_view column) const {
    return m_statement->indexOf(column) >= 0;
}
