#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Appends JSON text to a string as it is written, without building a JSON value first: the
// request bodies of an import carry hundreds of megabytes of XML that must not be copied into
// value trees. The text equals nlohmann's dump() of the same value with default settings:
// no white space, strings escaped the same way, decimals in the same shortest form.
//
// The caller writes a well-formed sequence (a key before each object member); commas are
// placed by the writer. Strings must be valid UTF-8, as every record's text is.
//
// A body never grows past its limit: the writer checks each piece before it goes in (the text
// the caller put in `out` before counts too) and fails with a program failure instead.
class JsonTextWriter {
public:
    // The service refuses bodies above 256 MB; the largest real ones (a sheet of some hundred
    // thousand rows, a slice of photos) stay far below this.
    static constexpr std::size_t kMaxBodyBytes = std::size_t(192) << 20;

    struct Limit {
        std::size_t maxBytes = kMaxBodyBytes;
        // The failure's message; when empty, a text that names the limit.
        std::function<QString(std::size_t maxBytes)> message;
    };

    explicit JsonTextWriter(std::string &out)
        : m_out(out) {}
    JsonTextWriter(std::string &out, Limit limit)
        : m_out(out)
        , m_limit(std::move(limit)) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // A member name: plain ASCII of the program's own, written as it is (no escapes).
    void key(std::string_view name);

    void string(std::string_view text);
    // A string value of `length` bytes that need no escapes (Base64, say), which `fill` writes
    // in place: a large one is neither built elsewhere nor copied, and is checked against the
    // limit before any of it is written.
    void unescapedString(std::size_t length, const std::function<void(char *)> &fill);
    void number(double value); // null when not finite, as dump() writes it
    void integer(std::int64_t value);
    void boolean(bool value);
    void null();
    // A value given as a JSON value, for envelope fields that are built as such.
    void json(const nlohmann::ordered_json &value);

    std::string &text() { return m_out; }
    // The bytes the body may still take, and all it may hold.
    std::size_t room() const { return m_limit.maxBytes - std::min(m_out.size(), m_limit.maxBytes); }
    std::size_t limitBytes() const { return m_limit.maxBytes; }

    // The text the limit leaves room for, in megabytes, for messages.
    static QString megabytes(std::size_t bytes);

private:
    void separate() {
        if (m_needComma)
            m_out += ',';
    }
    // Fails unless `more` bytes still fit; every piece is checked before it is appended.
    void makeRoom(std::size_t more) {
        if (m_out.size() + more > m_limit.maxBytes)
            failTooLarge();
    }
    // The same for a value or member, with the comma before it.
    void makeValueRoom(std::size_t more) { makeRoom(more + (m_needComma ? 1 : 0)); }
    [[noreturn]] void failTooLarge() const;
    void appendEscaped(std::string_view text);

    std::string &m_out;
    Limit m_limit;
    bool m_needComma = false;
};
