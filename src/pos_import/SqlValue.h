#pragma once

#include <cstdint>
#include <string_view>

// One column value of a result row as SQLite stores it. Text and blob bytes are a view
// into the statement and stay valid only until it steps again.
struct SqlValue {
    enum class Type { Null, Integer, Real, Text, Blob };

    Type type = Type::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes;

    static SqlValue null() { return {}; }
    static SqlValue ofInteger(std::int64_t v) { return {Type::Integer, v, 0, {}}; }
    static SqlValue ofReal(double v) { return {Type::Real, 0, v, {}}; }
    static SqlValue ofText(std::string_view v) { return {Type::Text, 0, 0, v}; }
    static SqlValue ofBlob(std::string_view v) { return {Type::Blob, 0, 0, v}; }

    bool isNull() const { return type == Type::Null; }
    bool isNumber() const { return type == Type::Integer || type == Type::Real; }
};
