#pragma once

#include <functional>
#include <string>
#include <string_view>

// Walks a JSON object's members, and an array's elements, as pieces of its text, so that a reader
// can parse one piece at a time instead of holding the tree of the whole text (a list of records
// costs about four times its text as one tree). Only the punctuation between the pieces is
// checked here: the caller parses every piece it is given, and the text is valid JSON exactly when
// the walk succeeds and every piece parses as one value.
namespace json_members {

// The end of the value that starts at text[at] (one past its last byte), found by its quotes and
// brackets only, or npos when no value can start there or the text ends first. A valid value's
// end is exact.
std::size_t valueEnd(std::string_view text, std::size_t at);

// member(key, value) for each member of the object that the whole text is (blanks around it and
// a UTF-8 byte order mark before it allowed, as the parser allows them), in order; the key is
// decoded, the value is its text. False when the text is no object, a key is no valid text, or
// member returned false (a piece that does not parse).
bool forEachMember(
    std::string_view text,
    const std::function<bool(const std::string &key, std::string_view value)> &member);

// element(value) for each element of the array that `array` (a piece from valueEnd) is. False
// when it is no array or element returned false.
bool forEachElement(std::string_view array,
                    const std::function<bool(std::string_view value)> &element);

// Whether value (a piece from valueEnd) is one valid JSON value, as the parser would take it,
// without the parser's cost for a long text: it reads a text through two buffers of the text's
// size, so a text longer than textSlice is checked in slices cut between whole characters, and
// arrays and objects member by member.
bool accept(std::string_view value, std::size_t textSlice = std::size_t(1) << 20);

} // namespace json_members
