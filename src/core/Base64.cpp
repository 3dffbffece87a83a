#include "core/Base64.h"

#include "core/JsonTextWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TRASVIK_BASE64_SSSE3 1
#endif

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits: three bytes take two lookups.
constexpr std::array<std::array<char, 2>, 4096> pairs = [] {
    std::array<std::array<char, 2>, 4096> table{};
    for (unsigned v = 0; v < 4096; ++v)
        table[v] = {alphabet[v >> 6], alphabet[v & 63]};
    return table;
}();

inline void putQuad(char *o, std::uint32_t v) {
    std::memcpy(o, pairs[(v >> 12) & 4095].data(), 2);
    std::memcpy(o + 2, pairs[v & 4095].data(), 2);
}

#ifdef TRASVIK_BASE64_SSSE3
// Twelve bytes a step into sixteen characters, with no table in memory: the bytes are spread
// into four 32-bit lanes, each lane's four 6-bit values moved to a byte of their own by two
// multiplications, and each value turned into its character by adding the offset of its range
// (A-Z, a-z, 0-9, +, /), which one shuffle looks up. Loads sixteen bytes, so it stops four
// before the end; returns the bytes it took, a multiple of three.
__attribute__((target("ssse3"))) std::size_t encodeSsse3(const unsigned char *p, std::size_t n,
                                                         char *o) {
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    // By range: 0 for 26-51, 1 to 10 for 52-61, 11 for 62, 12 for 63, 13 for 0-25.
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 12, o += 16) {
        const __m128i in =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)),
                                             _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)),
                                            _mm_set1_epi32(0x01000010));
        const __m128i values = _mm_or_si128(high, low);
        __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
        range = _mm_or_si128(
            range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                         _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range)));
    }
    return i;
}

bool hasSsse3() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}
#endif

} // namespace

void encodeBase64(std::string_view bytes, char *o) {
#ifdef TRASVIK_BASE64_SSSE3
    if (hasSsse3()) {
        const std::size_t done =
            encodeSsse3(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), o);
        bytes.remove_prefix(done);
        o += base64Length(done);
    }
#endif
    encodeBase64Portable(bytes, o);
}

void encodeBase64Portable(std::string_view bytes, char *o) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // Six bytes at a time while eight can be loaded: one load, four lookups.
    for (; i + 8 <= n; i += 6, o += 8) {
        std::uint64_t w = 0;
        for (int k = 0; k < 6; ++k)
            w = (w << 8) | p[i + k];
        putQuad(o, std::uint32_t(w >> 24));
        putQuad(o + 4, std::uint32_t(w & 0xffffff));
    }
    for (; i + 2 < n; i += 3, o += 4)
        putQuad(o, (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2]);
    if (i < n) {
        const bool two = i + 1 < n;
        const std::uint32_t v =
            (std::uint32_t(p[i]) << 16) | (two ? std::uint32_t(p[i + 1]) << 8 : 0);
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = two ? alphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
}

void appendBase64(std::string &out, std::string_view bytes) {
    const std::size_t start = out.size();
    const std::size_t needed = start + base64Length(bytes.size());
    // Room grows by half at least, so many small blobs do not move the text each time, and
    // exactly to the need for one large blob, so it is not doubled past its size.
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
    out.resize(needed);
    encodeBase64(bytes, out.data() + start);
}

std::string base64Of(std::string_view bytes) {
    std::string out;
    appendBase64(out, bytes);
    return out;
}

void writeBase64String(JsonTextWriter &writer, std::string_view bytes) {
    writer.unescapedString(base64Length(bytes.size()),
                           [bytes](char *at) { encodeBase64(bytes, at); });
}
