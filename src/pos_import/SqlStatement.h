#pragma once

#include "pos_import/SqlRow.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class SqlConnection;

// A prepared statement, finalised when it goes out of scope. Column names are resolved
// once per statement: when two columns share a name, the later one wins.
class SqlStatement {
public:
    SqlStatement(SqlConnection &connection, const char *sql);
    SqlStatement(SqlStatement &&other) noexcept = default;
    SqlStatement &operator=(SqlStatement &&) = delete;
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;
    ~SqlStatement() = default;

    // Moves to the next row; false when there is none, and from then on.
    bool step();
    // For a statement run again and again with other values: binds parameter `index` (from 1)
    // for the next run, which reset() starts.
    void bind(int index, std::int64_t value);
    void reset();
    // The current row; valid until the next step().
    SqlRow row() const { return SqlRow(*this); }

    template <typename Visit> void forEachRow(Visit &&visit) {
        while (step())
            visit(row());
    }

    SqlValue value(int column) const;
    // The index of the last column with this name, -1 when there is none.
    int indexOf(std::string_view name) const;
    // As indexOf, for reading a row: records ask for their columns in the same order on
    // every row, so the previous row's answers are tried first, before hashing the name.
    int rowIndexOf(std::string_view name) const;
    // The value's text form as SQLite itself converts it (CAST AS TEXT, GROUP_CONCAT).
    std::string_view sqliteText(int column) const;

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    SQLite::Statement m_stmt;
    // The connection's length limit, which names the limit when a value passes it.
    int m_valueLimit = 0;
    // One accessor per column, taken on the first row: a Column shares the statement, and
    // taking one per value would copy that shared pointer for every value read.
    std::vector<SQLite::Column> m_cells;
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> m_columns;
    struct Lookup {
        std::string name;
        int index;
    };
    // The lookups of the first row, in order; later rows resume where the last one matched.
    mutable std::vector<Lookup> m_lookups;
    mutable std::size_t m_nextLookup = 0;
    bool m_firstRow = false;
    bool m_stepped = false;
    bool m_done = false;
};
