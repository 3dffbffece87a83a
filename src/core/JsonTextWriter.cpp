#include "core/JsonTextWriter.h"

#include "service/Json.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

// The character after the backslash for bytes that dump() escapes; 'u' for \u00XX.
constexpr std::array<char, 256> escapes = [] {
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

// The offset of the first byte of a block that needs an escape (below 0x20, a quote or a
// backslash), or the block size when there is none. Long texts (invoice XML, photos in
// Base64) have none in most blocks.
#if defined(__SSE2__) || defined(_M_X64)
constexpr std::ptrdiff_t blockSize = 16;

std::ptrdiff_t firstToEscape(const char *p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    const auto marks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
    return marks == 0 ? blockSize : std::countr_zero(marks);
}
#else
constexpr std::ptrdiff_t blockSize = 8;

// Eight bytes as one word: each byte that needs an escape gets its high bit set; the lowest
// mark is exact (marks above it may be false, which only matters after it).
std::ptrdiff_t firstToEscape(const char *p) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t quote = word ^ (ones * '"');
    const std::uint64_t backslash = word ^ (ones * '\\');
    const std::uint64_t below = (word - ones * 0x20) & ~word;
    const std::uint64_t zeroQuote = (quote - ones) & ~quote;
    const std::uint64_t zeroBackslash = (backslash - ones) & ~backslash;
    const std::uint64_t marks = (below | zeroQuote | zeroBackslash) & highs;
    return marks == 0 ? blockSize : std::countr_zero(marks) / 8;
}
#endif

} // namespace

void JsonTextWriter::beginObject() {
    separate();
    m_out += '{';
    m_needComma = false;
}

void JsonTextWriter::endObject() {
    m_out += '}';
    m_needComma = true;
}

void JsonTextWriter::beginArray() {
    separate();
    m_out += '[';
    m_needComma = false;
}

void JsonTextWriter::endArray() {
    m_out += ']';
    m_needComma = true;
}

void JsonTextWriter::key(std::string_view name) {
    // Keys are the program's own names, with nothing to escape: the comma, the quoted name and
    // the colon go in one piece.
    std::array<char, 64> buffer;
    if (name.size() + 4 > buffer.size()) {
        separate();
        m_out += '"';
        m_out.append(name);
        m_out.append("\":", 2);
    } else {
        std::size_t length = 0;
        if (m_needComma)
            buffer[length++] = ',';
        buffer[length++] = '"';
        std::memcpy(buffer.data() + length, name.data(), name.size());
        length += name.size();
        buffer[length++] = '"';
        buffer[length++] = ':';
        m_out.append(buffer.data(), length);
    }
    m_needComma = false;
}

void JsonTextWriter::string(std::string_view text) {
    separate();
    appendEscaped(text);
    m_needComma = true;
}

void JsonTextWriter::number(double value) {
    separate();
    if (!std::isfinite(value)) {
        m_out += "null";
    } else if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        // Whole numbers (most quantities) as dump() writes them, digits and ".0", without the
        // shortest-digits search.
        std::array<char, 24> buffer;
        char *end = buffer.data();
        if (value == 0 && std::signbit(value))
            *end++ = '-';
        end =
            std::to_chars(end, buffer.data() + buffer.size(), static_cast<std::int64_t>(value)).ptr;
        m_out.append(buffer.data(), end);
        m_out.append(".0", 2);
    } else {
        // The same shortest round-trip form with ".0" that dump() writes.
        std::array<char, 64> buffer;
        char *end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        m_out.append(buffer.data(), end);
    }
    m_needComma = true;
}

void JsonTextWriter::integer(std::int64_t value) {
    separate();
    std::array<char, 24> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    m_out.append(buffer.data(), result.ptr);
    m_needComma = true;
}

void JsonTextWriter::boolean(bool value) {
    separate();
    m_out += value ? "true" : "false";
    m_needComma = true;
}

void JsonTextWriter::null() {
    separate();
    m_out += "null";
    m_needComma = true;
}

void JsonTextWriter::json(const Json &value) {
    separate();
    m_out += value.dump();
    m_needComma = true;
}

void JsonTextWriter::appendEscaped(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    m_out += '"';
    const char *run = text.data();
    const char *const end = text.data() + text.size();
    const char *p = run;
    while (p != end) {
        // A block at a time while a whole one is left: straight to its first byte to escape.
        if (end - p >= blockSize) {
            const std::ptrdiff_t offset = firstToEscape(p);
            p += offset;
            if (offset == blockSize)
                continue;
        }
        const char escape = escapes[static_cast<unsigned char>(*p)];
        if (escape == 0) {
            ++p;
            continue;
        }
        // Unescaped runs go in one piece; only the rare escaped byte is written alone.
        m_out.append(run, p);
        const char pair[2] = {'\\', escape};
        m_out.append(pair, 2);
        if (escape == 'u') {
            const auto byte = static_cast<unsigned char>(*p);
            const char digits[4] = {'0', '0', hex[byte >> 4], hex[byte & 15]};
            m_out.append(digits, 4);
        }
        run = ++p;
    }
    m_out.append(run, end);
    m_out += '"';
}
