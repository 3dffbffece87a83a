/*
 * Turns loosely typed database values into text, numbers, flags and codes. text() is the common
 * path: it repairs Text and Blob bytes to valid UTF-8 and trims them, and decimal, scaleCode and
 * the error message build on it. Bad input is met in two ways: decimal answers 0, while flag and
 * wholeCode throw Failure::program for text and binary data. sequenceLength judges UTF-8 for both
 * the check and the repair, so the two agree on what is malformed.
 */
#include "pos_import/LegacyValues.h"

#include "service/Failure.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace legacy {
namespace {

// Length of the well-formed UTF-8 sequence starting at p, or 0 when it is malformed; then
// `bad` is the length of its maximal subpart, which one U+FFFD replaces.
std::size_t sequenceLength(const unsigned char *p, std::size_t n, std::size_t &bad) {
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    std::size_t trailing = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms and F5 to FF lie past U+10FFFF, so they end in the
    // last branch with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        // Only the second byte has a narrowed range: after E0, anything below A0 would be an
        // overlong form.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    // On failure i equals the number of bytes that did fit: E2 82 41 stops at i = 2, so E2 82
    // becomes one replacement and 41 is read afresh. The full range 80 to BF returns after the
    // second byte.
    for (std::size_t i = 1; i <= trailing; ++i) {
        if (i >= n || p[i] < low || p[i] > high) {
            bad = i;
            return 0;
        }
        low = 0x80;
        high = 0xBF;
    }
    return trailing + 1;
}

bool isValidUtf8(std::string_view bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII, most of any text, go a block at a time.
#if defined(__SSE2__) || defined(_M_X64)
        while (n - i >= 16 &&
               _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i))) == 0)
            i += 16;
#endif
        // The mask tests the top bit of eight bytes at once; memcpy makes the read valid at any
        // alignment. A block with a non-ASCII byte is left to the steps below, which go one
        // character at a time.
        while (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i == n)
            break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t length = sequenceLength(p + i, n - i, bad);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Unicode White_Space, plus the byte-order mark.
bool isBlank(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The code point of the valid sequence at p.
char32_t decodeAt(const unsigned char *p) {
    // Does no checking, so the sequence must be valid and complete. C2 A0 gives (2 << 6) | 0x20 =
    // 0xA0, the no-break space.
    if (p[0] < 0x80)
        return p[0];
    if (p[0] < 0xE0)
        return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    if (p[0] < 0xF0)
        return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
}

std::size_t leadLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Well-formed input, the usual case, is copied once and needs no repaired string. Otherwise the
// result must be a copy, because the trimmed view points into the local string.
std::string trimmedCopy(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return std::string(trimmed(bytes));
    const std::string valid = validUtf8(bytes);
    return std::string(trimmed(valid));
}

// Plain decimal notation: optional sign, digits with an optional point and fraction (at
// least one digit), optional exponent. No words (NaN, Infinity), no hexadecimal.
bool isPlainDecimal(std::string_view s) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    std::size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == s.size();
}

[[noreturn]] void failNotNumeric(const SqlValue &value, std::string_view column) {
    const QString name = QString::fromUtf8(column.data(), column.size());
    if (value.type == SqlValue::Type::Blob)
        throw Failure::program(
            QStringLiteral("Valor nao numerico na coluna %1 (dados binarios).").arg(name));
    // Cut to 40 UTF-16 units, so a long text does not swamp the message.
    QString shown = QString::fromStdString(text(value));
    if (shown.size() > 40)
        shown = shown.left(40) + QStringLiteral("...");
    // Both arguments go in with one call, so a "%1" inside the shown value is not taken for a
    // placeholder.
    throw Failure::program(
        QStringLiteral("Valor nao numerico na coluna %1: \"%2\".").arg(name, shown));
}

} // namespace

std::string validUtf8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    // Each replacement takes three bytes, so badly damaged input can outgrow this reserve; the
    // string then simply reallocates.
    out.reserve(n + 8);
    std::size_t i = 0;
    while (i < n) {
        std::size_t bad = 0;
        const std::size_t length = sequenceLength(p + i, n - i, bad);
        if (length == 0) {
            out += replacement;
            i += bad;
        } else {
            out.append(bytes.data() + i, length);
            i += length;
        }
    }
    return out;
}

// Needs valid UTF-8, as lengths are taken from lead bytes alone. The result is a view into the
// argument and lives no longer than its bytes.
std::string_view trimmed(std::string_view utf8) {
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    std::size_t begin = 0;
    std::size_t end = utf8.size();
    while (begin < end) {
        const std::size_t length = leadLength(p[begin]);
        if (begin + length > end || !isBlank(decodeAt(p + begin)))
            break;
        begin += length;
    }
    while (end > begin) {
        // Steps back over continuation bytes (10xxxxxx) to the lead byte, so a blank of several
        // bytes is judged and removed whole.
        std::size_t start = end - 1;
        while (start > begin && (p[start] & 0xC0) == 0x80)
            --start;
        if (!isBlank(decodeAt(p + start)))
            break;
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

// Shortest digits that read back to the same double, laid out as JavaScript does, with
// ".0" added to whole numbers: 1.0, 12.5, 0.000001, 1e-7, 1e+21.
std::string text(const SqlValue &value) {
    switch (value.type) {
    case SqlValue::Type::Null:
        return {};
    case SqlValue::Type::Integer:
        return std::to_string(value.integer);
    case SqlValue::Type::Real:
        return realText(value.real);
    case SqlValue::Type::Text:
    case SqlValue::Type::Blob:
        return trimmedCopy(value.bytes);
    }
    return {};
}

// Same result as text(), whatever the value's type.
std::string blobText(const SqlValue &value) {
    return text(value);
}

// Never throws for bad content: null, NaN, infinity, unreadable text and numbers out of range all
// give 0.
double decimal(const SqlValue &value) {
    switch (value.type) {
    case SqlValue::Type::Null:
        return 0;
    case SqlValue::Type::Integer:
        return static_cast<double>(value.integer);
    case SqlValue::Type::Real:
        return std::isfinite(value.real) ? value.real : 0;
    case SqlValue::Type::Text:
    case SqlValue::Type::Blob:
        break;
    }
    std::string number = text(value);
    // A decimal comma becomes a point, so "12,5" reads as 12.5. Thousands separators are not
    // understood: "1.234,56" turns into "1.234.56", which is no plain decimal, and gives 0.
    for (char &c : number)
        if (c == ',')
            c = '.';
    if (!isPlainDecimal(number))
        return 0;
    // from_chars accepts a minus sign but no plus, so a plus is skipped. front() is valid because
    // an empty text has already failed the test above.
    const char *begin = number.data() + (number.front() == '+' ? 1 : 0);
    double result = 0;
    const auto parsed = std::from_chars(begin, number.data() + number.size(), result);
    if (parsed.ec != std::errc() || !std::isfinite(result))
        return 0;
    return result;
}

// Only 1 counts as true; 2 and -1 are false. Text throws even when it reads "1".
bool flag(const SqlValue &value, std::string_view column) {
    switch (value.type) {
    case SqlValue::Type::Null:
        return false;
    case SqlValue::Type::Integer:
        return value.integer == 1;
    case SqlValue::Type::Real:
        // The fraction is dropped first, so 1.9 is true and 0.9 false; NaN compares false.
        return std::trunc(value.real) == 1.0;
    case SqlValue::Type::Text:
    case SqlValue::Type::Blob:
        break;
    }
    failNotNumeric(value, column);
}

// Null gives -1, which a stored -1 also gives, so callers cannot tell the two apart. A real loses
// its fraction toward zero: 7.9 gives 7.
std::int64_t wholeCode(const SqlValue &value, std::string_view column) {
    switch (value.type) {
    case SqlValue::Type::Null:
        return -1;
    case SqlValue::Type::Integer:
        return value.integer;
    case SqlValue::Type::Real: {
        // Clamped: a double beyond the 64-bit range cannot be converted.
        constexpr double limit = 9223372036854775807.0;
        if (std::isnan(value.real))
            return 0;
        // As a double the limit rounds up to 2^63, one more than the largest 64-bit integer, so
        // equality must be clamped too.
        if (value.real >= limit)
            return std::numeric_limits<std::int64_t>::max();
        if (value.real <= -limit)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(value.real);
    }
    case SqlValue::Type::Text:
    case SqlValue::Type::Blob:
        break;
    }
    failNotNumeric(value, column);
}

// The flag decides before the code is looked at: when it is null or not 1 the code column is
// ignored, and a text flag throws.
std::string scaleCode(const SqlRow &row) {
    if (!flag(row, "codigo_produto_balanca_etiquetadora_habilitado"))
        return {};
    return text(row["codigo_produto_balanca_etiquetadora"]);
}

// Adds to what the vector already holds. Blank pieces are dropped and duplicates kept: "789| |456"
// adds "789" and "456".
void appendBarcodes(std::vector<std::string> &barcodes, std::string_view joined) {
    // Declared outside the if because joined may point into it until the loop ends.
    std::string valid;
    if (!isValidUtf8(joined)) {
        valid = validUtf8(joined);
        joined = valid;
    }
    while (true) {
        // A search by byte is enough: in valid UTF-8 '|' never occurs inside a longer sequence.
        // With no bar left, substr takes the whole remainder as the last piece.
        const std::size_t bar = joined.find('|');
        const std::string_view piece = trimmed(joined.substr(0, bar));
        if (!piece.empty())
            barcodes.emplace_back(piece);
        if (bar == std::string_view::npos)
            break;
        joined.remove_prefix(bar + 1);
    }
}

std::vector<std::string> splitBarcodes(std::string_view joined) {
    std::vector<std::string> barcodes;
    appendBarcodes(barcodes, joined);
    return barcodes;
}

} // namespace legacy
