#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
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

    SqliteInsert(SQLite::Database &db, const std::string &sql)
        : stmt_(db, sql) {}

    template <typename... Args> void row(const Args &...args) {
        int index = 0;
        (bind(++index, args), ...);
        stmt_.exec();
        stmt_.reset();
    }

private:
    void bind(int i, Null) { stmt_.bind(i); }
    void bind(int i, int v) { stmt_.bind(i, static_cast<std::int64_t>(v)); }
    void bind(int i, std::int64_t v) { stmt_.bind(i, v); }
    void bind(int i, double v) { stmt_.bind(i, v); }
    void bind(int i, const char *v) { stmt_.bind(i, v); }
    void bind(int i, const std::string &v) { stmt_.bind(i, v); }
    void bind(int i, Blob v) {
        stmt_.bind(i, static_cast<const void *>(v.bytes.data()), static_cast<int>(v.bytes.size()));
    }
    template <typename T> void bind(int i, const std::optional<T> &v) {
        if (v)
            bind(i, *v);
        else
            stmt_.bind(i);
    }

    SQLite::Statement stmt_;
};
