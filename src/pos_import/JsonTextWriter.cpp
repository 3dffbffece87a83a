/*
 * Appends JSON text straight to out_, without building a document first. needComma_ carries the
 * state from one call to the next: an opener or a key clears it, a value or a closer sets it, and
 * separate() runs before each key, value and opener. Nesting is not checked, so the caller must
 * pair begin with end and give a key before each member's value.
 */
#include "pos_import/JsonTextWriter.h"

#include "service/Json.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

// The character after the backslash for bytes that dump() escapes; 'u' for \u00XX.
constexpr std::array<char, 256> escapes = [] {
    // Zero means the byte is copied as it is. The fill with 'u' must come first, since the short
    // forms below overwrite five of its entries.
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

} // namespace

void JsonTextWriter::beginObject() {
    separate();
    out_ += '{';
    needComma_ = false;
}

void JsonTextWriter::endObject() {
    out_ += '}';
    needComma_ = true;
}

void JsonTextWriter::beginArray() {
    separate();
    out_ += '[';
    needComma_ = false;
}

void JsonTextWriter::endArray() {
    out_ += ']';
    needComma_ = true;
}

void JsonTextWriter::key(std::string_view name) {
    separate();
    appendEscaped(name);
    out_ += ':';
    // The value after the colon must not get a comma.
    needComma_ = false;
}

void JsonTextWriter::string(std::string_view text) {
    separate();
    appendEscaped(text);
    needComma_ = true;
}

void JsonTextWriter::number(double value) {
    separate();
    // JSON has no NaN or infinity, and the conversion below accepts finite values only.
    if (!std::isfinite(value)) {
        out_ += "null";
    } else {
        // The same shortest round-trip form with ".0" that dump() writes.
        std::array<char, 64> buffer;
        char *end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        out_.append(buffer.data(), end);
    }
    needComma_ = true;
}

void JsonTextWriter::integer(std::int64_t value) {
    separate();
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    std::array<char, 24> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), result.ptr);
    needComma_ = true;
}

void JsonTextWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    needComma_ = true;
}

void JsonTextWriter::null() {
    separate();
    out_ += "null";
    needComma_ = true;
}

void JsonTextWriter::json(const Json &value) {
    separate();
    out_ += value.dump();
    needComma_ = true;
}

void JsonTextWriter::appendEscaped(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    const char *run = text.data();
    const char *const end = text.data() + text.size();
    for (const char *p = run; p != end; ++p) {
        // Without the cast a signed char above 0x7F would give a negative index. Those bytes have
        // no entry, so UTF-8 passes through unchanged.
        const char escape = escapes[static_cast<unsigned char>(*p)];
        if (escape == 0)
            continue;
        // Unescaped runs go in one piece; only the rare escaped byte is written alone.
        out_.append(run, p);
        run = p + 1;
        const char pair[2] = {'\\', escape};
        out_.append(pair, 2);
        if (escape == 'u') {
            const auto byte = static_cast<unsigned char>(*p);
            const char digits[4] = {'0', '0', hex[byte >> 4], hex[byte & 15]};
            out_.append(digits, 4);
        }
    }
    out_.append(run, end);
    out_ += '"';
}
