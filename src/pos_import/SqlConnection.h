#pragma once

#include <QString>

struct sqlite3;
class SqlStatement;

// One read-only connection to a SQLite file, closed when it goes out of scope, also when
// a query fails. SQLite's own error messages are raised unchanged (Failure::platform).
class SqlConnection {
public:
    // Opens an existing file only: a wrong path fails and never creates a file.
    static SqlConnection openReadOnly(const QString &path);

    SqlConnection(SqlConnection &&other) noexcept;
    SqlConnection &operator=(SqlConnection &&) = delete;
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;
    ~SqlConnection();

    SqlStatement prepare(const char *sql);
    // Runs a statement that returns no rows of interest (BEGIN, COMMIT).
    void execute(const char *sql);

    sqlite3 *handle() const { return m_db; }
    [[noreturn]] void raiseError() const;

private:
    explicit SqlConnection(sqlite3 *db)
        : m_db(db) {}
    sqlite3 *m_db = nullptr;
};
