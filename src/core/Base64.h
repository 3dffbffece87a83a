#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class JsonTextWriter;

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), written where it goes, so
// that large blobs (photos, upload chunks) are not copied on the way.

// The length of the Base64 text of `size` bytes.
constexpr std::size_t base64Length(std::size_t size) {
    return (size + 2) / 3 * 4;
}
// Writes the text of `bytes` at `out`, which has room for base64Length(bytes.size()).
// Sixteen characters at a time on processors with SSSE3, checked when first needed.
void encodeBase64(std::string_view bytes, char *out);
// The same without vector instructions, where they are missing (and for tests).
void encodeBase64Portable(std::string_view bytes, char *out);
// Appends the text of `bytes` to `out`.
void appendBase64(std::string &out, std::string_view bytes);
std::string base64Of(std::string_view bytes);
// Writes the Base64 text of `bytes` as one JSON string value.
void writeBase64String(JsonTextWriter &writer, std::string_view bytes);
