#pragma once

#include <cstdint>
#include <string_view>

// What a JSON text would cost once built, read before anything is built: a tree costs tens of
// bytes per value whatever the text spends on it ("0," is two bytes), copying and writing a value
// recurse once per level, an object's members are found by a scan of its keys, and a long text
// is read through a buffer that grows by doubling.
namespace json_shape {

struct Limits {
    int depth = 0;                   // arrays and objects open inside one another
    std::uint64_t values = 0;        // values of every kind, object keys included
    std::uint64_t keysPerObject = 0; // members of one object
    // Bytes of one text or key as written, escapes included: the parser grows a text by doubling,
    // so reading one may hold three times its size for a moment.
    std::uint64_t textBytes = UINT64_MAX;
};

enum class Excess { None, Depth, Values, Keys, Text };

// The first limit the text passes, in one pass over its bytes without building anything.
// Brackets, quotes and commas inside strings do not count; the structural characters are ASCII,
// so this holds for UTF-8 and ISO-8859-1 bytes alike. Invalid JSON may pass: the parser refuses
// it then.
Excess excess(std::string_view text, const Limits &limits);

} // namespace json_shape
