#include "wire/JsonMembers.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace json_members {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// Whether only blanks follow at, up to the end or a NUL byte, where the parser ends its input.
bool endsAfter(std::string_view text, std::size_t at) {
    at = skipBlanks(text, at);
    return at == text.size() || text[at] == '\0';
}

// One past the closing quote of the text whose opening quote is at text[at].
std::size_t textEnd(std::string_view text, std::size_t at) {
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return std::string_view::npos;
}

constexpr int nestingWalked = 64; // deeper pieces go to the parser whole

bool parses(std::string_view value) {
    return nlohmann::json::accept(value.begin(), value.end());
}

// A place between two whole characters of a text's inside: after a character below 0x80 and
// with no escape (at most two of six bytes, a surrogate pair) that could reach over it.
bool cutsBetweenCharacters(std::string_view inside, std::size_t at) {
    if (static_cast<unsigned char>(inside[at - 1]) >= 0x80)
        return false;
    const std::size_t from = at >= 12 ? at - 12 : 0;
    return inside.substr(from, at - from).find('\\') == std::string_view::npos;
}

bool acceptText(std::string_view text, std::size_t textSlice) {
    if (text.size() <= textSlice || text.back() != '"')
        return parses(text);
    const std::string_view inside = text.substr(1, text.size() - 2);
    std::string slice;
    std::size_t start = 0;
    while (start < inside.size()) {
        std::size_t end = std::min(inside.size(), start + textSlice);
        while (end < inside.size() && !cutsBetweenCharacters(inside, end))
            ++end;
        slice.assign(1, '"');
        slice.append(inside.substr(start, end - start));
        slice.push_back('"');
        if (!parses(slice))
            return false;
        start = end;
    }
    return true;
}

bool acceptAt(std::string_view value, int depth, std::size_t textSlice);

bool acceptMembers(std::string_view object, int depth, std::size_t textSlice) {
    // forEachMember takes a whole text: a piece never starts with a byte order mark.
    return forEachMember(object, [=](const std::string &, std::string_view member) {
        return acceptAt(member, depth + 1, textSlice);
    });
}

bool acceptAt(std::string_view value, int depth, std::size_t textSlice) {
    if (value.empty())
        return false;
    if (depth >= nestingWalked)
        return parses(value);
    switch (value.front()) {
    case '"':
        return acceptText(value, textSlice);
    case '{':
        return acceptMembers(value, depth, textSlice);
    case '[':
        return forEachElement(value, [=](std::string_view element) {
            return acceptAt(element, depth + 1, textSlice);
        });
    default:
        return parses(value);
    }
}

} // namespace

bool accept(std::string_view value, std::size_t textSlice) {
    return acceptAt(value, 0, std::max<std::size_t>(textSlice, 1));
}

std::size_t valueEnd(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return std::string_view::npos;
    const char first = text[at];
    if (first == '"')
        return textEnd(text, at);
    if (first == '[' || first == '{') {
        std::size_t depth = 0;
        for (std::size_t i = at; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                i = textEnd(text, i);
                if (i == std::string_view::npos)
                    return i;
                --i;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && --depth == 0) {
                return i + 1;
            }
        }
        return std::string_view::npos;
    }
    // A number, true, false or null, up to what may follow a value. Nothing else starts a value
    // (a byte order mark would be skipped by the parser of the piece).
    if (first != '-' && (first < '0' || first > '9') && first != 't' && first != 'f' &&
        first != 'n')
        return std::string_view::npos;
    // The parser takes a NUL byte for the end of its input, so one ends a value here too.
    std::size_t i = at + 1;
    while (i < text.size() && !isBlank(text[i]) && text[i] != ',' && text[i] != ']' &&
           text[i] != '}' && text[i] != '\0')
        ++i;
    return i;
}

bool forEachMember(
    std::string_view text,
    const std::function<bool(const std::string &key, std::string_view value)> &member) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    std::size_t at = skipBlanks(text, text.starts_with(byteOrderMark) ? byteOrderMark.size() : 0);
    if (at >= text.size() || text[at] != '{')
        return false;
    at = skipBlanks(text, at + 1);
    if (at < text.size() && text[at] == '}')
        return endsAfter(text, at + 1);
    for (;;) {
        if (at >= text.size() || text[at] != '"')
            return false;
        const std::size_t keyEnd = textEnd(text, at);
        if (keyEnd == std::string_view::npos)
            return false;
        const std::string_view keyText = text.substr(at, keyEnd - at);
        const auto key = nlohmann::json::parse(keyText.begin(), keyText.end(), nullptr, false);
        if (!key.is_string())
            return false;
        at = skipBlanks(text, keyEnd);
        if (at >= text.size() || text[at] != ':')
            return false;
        at = skipBlanks(text, at + 1);
        const std::size_t end = valueEnd(text, at);
        if (end == std::string_view::npos ||
            !member(key.get_ref<const std::string &>(), text.substr(at, end - at)))
            return false;
        at = skipBlanks(text, end);
        if (at < text.size() && text[at] == ',') {
            at = skipBlanks(text, at + 1);
            continue;
        }
        return at < text.size() && text[at] == '}' && endsAfter(text, at + 1);
    }
}

bool forEachElement(std::string_view array,
                    const std::function<bool(std::string_view value)> &element) {
    if (array.size() < 2 || array.front() != '[' || array.back() != ']')
        return false;
    std::size_t at = skipBlanks(array, 1);
    if (at == array.size() - 1)
        return true;
    for (;;) {
        const std::size_t end = valueEnd(array, at);
        if (end == std::string_view::npos || end >= array.size() ||
            !element(array.substr(at, end - at)))
            return false;
        at = skipBlanks(array, end);
        if (array[at] == ']')
            return at == array.size() - 1;
        if (array[at] != ',')
            return false;
        at = skipBlanks(array, at + 1);
    }
}

} // namespace json_members
