#pragma once

#include "pos_import/SqlValue.h"

#include <string_view>

class SqlStatement;

// The current row of a statement, keyed by column name. A name that the query does not
// select fails the read like SQLite's own "no such column".
class SqlRow {
public:
    explicit SqlRow(const SqlStatement &statement)
        : m_statement(&statement) {}

    SqlValue operator[](std::string_view column) const;
    bool has(std::string_view column) const;
    const SqlStatement &statement() const { return *m_statement; }

private:
    const SqlStatement *m_statement;
};
