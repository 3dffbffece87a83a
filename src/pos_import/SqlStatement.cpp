/*
 * Steps a prepared SQLite statement and hands out the cells of each row as typed values that
 * borrow SQLite's memory. A run goes step(), then row(), whose SqlRow turns a column name into an
 * index through rowIndexOf() and reads the cell with value(). The order of names asked on the
 * first row is kept in the statement and serves as a guess for later rows. Errors from preparing,
 * binding, stepping and resetting leave as Failure.
 */
#include "pos_import/SqlStatement.h"

#include "pos_import/SqlConnection.h"
#include "service/Failure.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Exception.h>
#include <algorithm>
#include <sqlite3.h>

namespace {

SQLite::Statement prepared(SqlConnection &connection, const char *sql) {
    try {
        return SQLite::Statement(connection.database(), sql);
    } catch (const SQLite::Exception &error) {
        throw Failure::platform(QString::fromUtf8(error.what()));
    }
}

// A value past the connection's length limit (see SqlConnection::limitValueBytes).
QString tooLargeValueText(int limitBytes) {
    // Rounds to the nearest MB of 1,048,576 bytes: a limit of 1,600,000 gives (1,600,000 +
    // 524,288) >> 20 = 2. Widening to qint64 first keeps the addition from overflowing near the
    // int maximum.
    return QStringLiteral("Um valor da base CAXTOR passa sozinho do limite de %1 MB por "
                          "requisicao; nada maior que isso pode ser enviado ao retaguarda.")
        .arg((qint64(limitBytes) + (1 << 19)) >> 20);
}

} // namespace

// Passing -1 to sqlite3_limit reads the limit without changing it. It is read once, so a limit set
// later on the connection does not reach m_valueLimit.
SqlStatement::SqlStatement(SqlConnection &connection, const char *sql)
    : m_stmt(prepared(connection, sql))
    , m_valueLimit(sqlite3_limit(connection.database().getHandle(), SQLITE_LIMIT_LENGTH, -1)) {
    const int count = m_stmt.getColumnCount();
    m_columns.reserve(count);
    for (int i = 0; i < count; ++i)
        m_columns.insert_or_assign(std::string(m_stmt.getColumnName(i)), i);
}

bool SqlStatement::step() {
    // SQLiteCpp raises an error when a finished statement is stepped again without a reset, so the
    // end is remembered here.
    if (m_done)
        return false;
    m_nextLookup = 0;
    // True only after the first step ever: m_stepped survives reset(), so a second run does not
    // append the same lookups again.
    m_firstRow = !m_stepped;
    m_stepped = true;
    try {
        if (!m_stmt.executeStep()) {
            m_done = true;
            return false;
        }
    } catch (const SQLite::Exception &error) {
        if (error.getErrorCode() == SQLITE_TOOBIG)
            throw Failure::program(tooLargeValueText(m_valueLimit));
        throw Failure::platform(QString::fromUtf8(error.what()));
    }
    // A column can be taken only while there is a row, hence not in the constructor. The accessors
    // read whatever row is current, so one set serves later rows and runs.
    if (m_cells.empty()) {
        const int count = m_stmt.getColumnCount();
        m_cells.reserve(count);
        for (int i = 0; i < count; ++i)
            m_cells.push_back(m_stmt.getColumn(i));
    }
    return true;
}

// SQLite refuses a bind on a statement stepped since its last reset, so a repeated run goes
// reset(), bind(), step().
void SqlStatement::bind(int index, std::int64_t value) {
    try {
        m_stmt.bind(index, value);
    } catch (const SQLite::Exception &error) {
        throw Failure::platform(QString::fromUtf8(error.what()));
    }
}

void SqlStatement::reset() {
    try {
        m_stmt.reset();
    } catch (const SQLite::Exception &error) {
        throw Failure::platform(QString::fromUtf8(error.what()));
    }
    // The first row's column lookups stay good: the statement is the same.
    m_done = false;
}

SqlValue SqlStatement::value(int column) const {
    const SQLite::Column &value = m_cells[column];
    switch (value.getType()) {
    case SQLITE_INTEGER:
        return SqlValue::ofInteger(value.getInt64());
    case SQLITE_FLOAT:
        return SqlValue::ofReal(value.getDouble());
    case SQLITE_TEXT: {
        const char *text = value.getText();
        return SqlValue::ofText({text, static_cast<std::size_t>(value.getBytes())});
    }
    case SQLITE_BLOB: {
        // SQLite returns a null pointer for a blob of length zero; the result is still a Blob, not
        // a Null.
        const auto *blob = static_cast<const char *>(value.getBlob());
        const auto size = static_cast<std::size_t>(value.getBytes());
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
    // On the first row m_nextLookup equals the list's size, so this loop finds nothing and each
    // name is appended below. Later, with id, name, price recorded and id just matched, asking for
    // price starts at slot 1, matches slot 2 and moves on to 3.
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

// Converting a number to text leaves SQLite's column type undefined, so call value() on the same
// cell before this. NULL gives an empty view.
std::string_view SqlStatement::sqliteText(int column) const {
    const SQLite::Column &value = m_cells[column];
    const char *text = value.getText(nullptr);
    if (!text)
        return {};
    return {text, static_cast<std::size_t>(value.getBytes())};
}

SqlValue SqlRow::operator[](std::string_view column) const {
    const int index = m_statement->rowIndexOf(column);
    if (index < 0)
        throw Failure::platform(QStringLiteral("no such column: %1")
                                    .arg(QString::fromUtf8(column.data(), column.size())));
    return m_statement->value(index);
}

// Uses indexOf(), so a probe neither enters the recorded sequence nor moves the position in it.
bool SqlRow::has(std::string_view column) const {
    return m_statement->indexOf(column) >= 0;
}
