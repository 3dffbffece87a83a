#include "wire/JsonShape.h"

#include <vector>

namespace json_shape {

Excess excess(std::string_view text, const Limits &limits) {
    // Keys of each open object (arrays hold none); never deeper than the limit.
    struct Open {
        bool object;
        std::uint64_t keys;
    };
    std::vector<Open> open;
    open.reserve(std::size_t(limits.depth > 0 ? limits.depth : 0) + 1);
    std::uint64_t values = 0;
    char previous = '\0'; // the last character outside strings and blanks
    bool inScalar = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            inScalar = false;
            continue;
        }
        switch (c) {
        case '"': {
            const bool isKey =
                !open.empty() && open.back().object && (previous == '{' || previous == ',');
            if (isKey && ++open.back().keys > limits.keysPerObject)
                return Excess::Keys;
            if (++values > limits.values)
                return Excess::Values;
            // To the closing quote; a backslash escapes the character after it.
            const std::size_t opening = i;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            if (i - opening - 1 > limits.textBytes)
                return Excess::Text;
            inScalar = false;
            previous = '"';
            continue;
        }
        case '[':
        case '{':
            if (++values > limits.values)
                return Excess::Values;
            if (open.size() >= std::size_t(limits.depth))
                return Excess::Depth;
            open.push_back({c == '{', 0});
            break;
        case ']':
        case '}':
            if (!open.empty())
                open.pop_back();
            break;
        case ',':
        case ':':
            break;
        default:
            // A number, true, false or null: one value per run of such characters.
            if (!inScalar && ++values > limits.values)
                return Excess::Values;
            inScalar = true;
            previous = c;
            continue;
        }
        inScalar = false;
        previous = c;
    }
    return Excess::None;
}

} // namespace json_shape
