#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// Appends JSON text to a string as it is written, without building a JSON value first: the
// request bodies of an import carry hundreds of megabytes of XML that must not be copied into
// value trees. The text equals nlohmann's dump() of the same value with default settings:
// no white space, strings escaped the same way, decimals in the same shortest form.
//
// The caller writes a well-formed sequence (a key before each object member); commas are
// placed by the writer. Strings must be valid UTF-8, as every record's text is.
class JsonTextWriter {
public:
    explicit JsonTextWriter(std::string &out)
        : m_out(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // A member name: plain ASCII of the program's own, written as it is (no escapes).
    void key(std::string_view name);

    void string(std::string_view text);
    void number(double value); // null when not finite, as dump() writes it
    void integer(std::int64_t value);
    void boolean(bool value);
    void null();
    // A value given as a JSON value, for envelope fields that are built as such.
    void json(const nlohmann::ordered_json &value);

    std::string &text() { return m_out; }

private:
    void separate() {
        if (m_needComma)
            m_out += ',';
    }
    void appendEscaped(std::string_view text);

    std::string &m_out;
    bool m_needComma = false;
};
