#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// One prepared statement, reused for every row: binds the arguments in order, steps, resets.
// The generator writes millions of rows, so each row must cost one bind pass and no parse.
class SqliteInsert {
public:
    struct Blob {
        std::string_view bytes;
    };
    struct Null {};

    SqliteInsert(sqlite3 *db, const std::string &sql)
        : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db) + " in " +
                                     sql);
    }
    SqliteInsert(const SqliteInsert &) = delete;
    SqliteInsert &operator=(const SqliteInsert &) = delete;
    ~SqliteInsert() { sqlite3_finalize(stmt_); }

    template <typename... Args> void row(const Args &...args) {
        int index = 0;
        (bind(++index, args), ...);
        if (sqlite3_step(stmt_) != SQLITE_DONE)
            throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(db_));
        sqlite3_reset(stmt_);
    }

private:
    void bind(int i, Null) { sqlite3_bind_null(stmt_, i); }
    void bind(int i, int v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
    void bind(int i, const char *v) { sqlite3_bind_text(stmt_, i, v, -1, SQLITE_TRANSIENT); }
    void bind(int i, const std::string &v) {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, Blob v) {
        sqlite3_bind_blob(stmt_, i, v.bytes.data(), static_cast<int>(v.bytes.size()),
                          SQLITE_TRANSIENT);
    }
    template <typename T> void bind(int i, const std::optional<T> &v) {
        if (v)
            bind(i, *v);
        else
            sqlite3_bind_null(stmt_, i);
    }

    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};
