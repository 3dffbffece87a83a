#include "core/JsonTextWriter.h"

#include "service/Failure.h"
#include "service/Json.h"

#include <algorithm>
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
    makeValueRoom(1);
    separate();
    m_out += '{';
    m_needComma = false;
}

void JsonTextWriter::endObject() {
    makeRoom(1);
    m_out += '}';
    m_needComma = true;
}

void JsonTextWriter::beginArray() {
    makeValueRoom(1);
    separate();
    m_out += '[';
    m_needComma = false;
}

void JsonTextWriter::endArray() {
    makeRoom(1);
    m_out += ']';
    m_needComma = true;
}

void JsonTextWriter::key(std::string_view name) {
    // Keys are the program's own names, with nothing to escape: the comma, the quoted name and
    // the colon go in one piece.
    makeValueRoom(name.size() + 3);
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
    makeValueRoom(text.size() + 2); // escapes are checked as they come
    separate();
    appendEscaped(text);
    m_needComma = true;
}

void JsonTextWriter::unescapedString(std::size_t length, const std::function<void(char *)> &fill) {
    makeValueRoom(length + 2);
    separate();
    const std::size_t start = m_out.size();
    const std::size_t needed = start + length + 2;
    // Room grows by half at least, so many small values do not move the text each time, and
    // exactly to the need for one large value, so it is not doubled past its size.
    if (needed > m_out.capacity())
        m_out.reserve(std::max(needed, m_out.capacity() + m_out.capacity() / 2));
    m_out.resize(needed);
    m_out[start] = '"';
    fill(m_out.data() + start + 1);
    m_out[needed - 1] = '"';
    m_needComma = true;
}

void JsonTextWriter::number(double value) {
    std::array<char, 64> buffer;
    char *end = buffer.data();
    if (!std::isfinite(value)) {
        end = std::copy_n("null", 4, end);
    } else if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        // Whole numbers (most quantities) as dump() writes them, digits and ".0", without the
        // shortest-digits search.
        if (value == 0 && std::signbit(value))
            *end++ = '-';
        end =
            std::to_chars(end, buffer.data() + buffer.size(), static_cast<std::int64_t>(value)).ptr;
        end = std::copy_n(".0", 2, end);
    } else {
        // The same shortest round-trip form with ".0" that dump() writes.
        end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    }
    makeValueRoom(std::size_t(end - buffer.data()));
    separate();
    m_out.append(buffer.data(), end);
    m_needComma = true;
}

void JsonTextWriter::integer(std::int64_t value) {
    std::array<char, 24> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    makeValueRoom(std::size_t(result.ptr - buffer.data()));
    separate();
    m_out.append(buffer.data(), result.ptr);
    m_needComma = true;
}

void JsonTextWriter::boolean(bool value) {
    makeValueRoom(value ? 4 : 5);
    separate();
    m_out += value ? "true" : "false";
    m_needComma = true;
}

void JsonTextWriter::null() {
    makeValueRoom(4);
    separate();
    m_out += "null";
    m_needComma = true;
}

void JsonTextWriter::json(const Json &value) {
    const std::string text = value.dump();
    makeValueRoom(text.size());
    separate();
    m_out += text;
    m_needComma = true;
}

QString JsonTextWriter::megabytes(std::size_t bytes) {
    // Nearest, so that a limit a few bytes short of its megabytes (room kept for a request's
    // closing text) is named as the same limit.
    return QString::number((bytes + (std::size_t(1) << 19)) >> 20);
}

void JsonTextWriter::failTooLarge() const {
    throw Failure::program(
        m_limit.message
            ? m_limit.message(m_limit.maxBytes)
            : QStringLiteral("Os dados a enviar passam do limite de %1 MB por requisicao.")
                  .arg(megabytes(m_limit.maxBytes)));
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
        // Unescaped runs go in one piece; only the rare escaped byte is written alone. The
        // rest of the text and its closing quote must still fit once this escape grew it.
        makeRoom(std::size_t(end - run) + (escape == 'u' ? 6 : 2));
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
