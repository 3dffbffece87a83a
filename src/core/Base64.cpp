#include "core/Base64.h"

#include "core/JsonTextWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

} // namespace

void encodeBase64(std::string_view bytes, char *o) {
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
