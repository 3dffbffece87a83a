#pragma once

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

// Builds an ordered JSON tree from the parser's events in time linear in the text. The
// library's own builder finds each key of an ordered object by scanning the keys before it,
// so an object of n keys costs n * n / 2 comparisons (80,000 keys: seconds); this one appends
// each member and settles repeated keys once per object, as the library does: the first place,
// the last value. Texts and keys are copied into the tree at their own size: the parser's buffer
// grew by doubling and is kept for the next text, where a moved one would cost the tree up to
// twice its texts.
namespace json_tree {

using Json = nlohmann::ordered_json;

class Builder {
public:
    explicit Builder(Json &root)
        : m_root(root) {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(Json::number_integer_t value) { return add(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return add(value); }
    bool string(Json::string_t &value) { return add(Json::string_t(value)); }
    bool binary(Json::binary_t &value) { return add(std::move(value)); }
    bool start_object(std::size_t);
    bool key(Json::string_t &value);
    bool end_object();
    bool start_array(std::size_t);
    bool end_array();
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) {
        return false;
    }

private:
    template <typename Value> bool add(Value &&value) {
        place(Json(std::forward<Value>(value)));
        return true;
    }
    Json *place(Json value);

    Json &m_root;
    std::vector<Json *> m_open;
    Json *m_member = nullptr; // the value slot of the key just read
};

// The text as a tree, or a discarded value when it is no JSON.
Json parse(std::string_view text);

} // namespace json_tree
