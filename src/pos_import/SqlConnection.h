#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>
#include <chrono>
#include <cstddef>

class SqlStatement;

// One read-only connection to a SQLite file, closed when it goes out of scope, also when
// a query fails. SQLite's own error messages are raised unchanged (Failure::platform).
// Its SQL knows legacy_text(value), the records' text form of a value (legacy::text).
class SqlConnection {
public:
    // Opens an existing file only: a wrong path fails and never creates a file. While another
    // program writes the file, each statement waits up to busyTimeout() for it; a file still
    // locked then fails with SQLite's own text ("database is locked").
    static SqlConnection openReadOnly(const QString &path);

    // How long a read waits for a writer: long enough for any commit of a program in use,
    // short enough that a file held for good fails soon. Tests shorten it.
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5000};
    static std::chrono::milliseconds busyTimeout();
    static void setBusyTimeout(std::chrono::milliseconds timeout);

    SqlConnection(SqlConnection &&other) noexcept = default;
    SqlConnection &operator=(SqlConnection &&) = delete;
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    SqlStatement prepare(const char *sql);
    // Runs a statement that returns no rows of interest (BEGIN, COMMIT).
    void execute(const char *sql);
    // No value longer than this is read: a step that meets one fails with a Portuguese text
    // instead of holding hundreds of megabytes that no request body could carry.
    void limitValueBytes(std::size_t bytes);

    const SQLite::Database &database() const { return m_db; }

private:
    explicit SqlConnection(SQLite::Database db)
        : m_db(std::move(db)) {}
    SQLite::Database m_db;
};
