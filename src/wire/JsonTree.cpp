/*
 * Turns the parser's events into a tree: parse runs the parser with a Builder, whose place hangs
 * each value on the innermost open container and whose end_object settles repeated keys. m_open
 * holds pointers into the tree itself, which stay good because a container gets no new sibling
 * until it is closed. The root given to a Builder must outlive it.
 */
#include "wire/JsonTree.h"

#include <unordered_map>

namespace json_tree {
namespace {

using Members = std::vector<std::pair<const std::string, Json>>;

Members &membersOf(Json &object) {
    // ordered_map is such a vector; its own insertion would look the key up first.
    return *object.get_ptr<Json::object_t *>();
}

// A repeated key keeps its first place and takes the last value.
void settleRepeatedKeys(Json &object) {
    Members &members = membersOf(object);
    if (members.size() < 2)
        return;
    bool repeated = false;
    // At most 16 * 15 / 2 = 120 comparisons, which spares small objects the hash map.
    if (members.size() <= 16) {
        for (std::size_t i = 1; i < members.size() && !repeated; ++i) {
            for (std::size_t j = 0; j < i && !repeated; ++j)
                repeated = members[i].first == members[j].first;
        }
        if (!repeated)
            return;
    }
    std::unordered_map<std::string_view, std::size_t> firstAt;
    firstAt.reserve(members.size());
    if (!repeated) {
        for (std::size_t i = 0; i < members.size() && !repeated; ++i)
            repeated = !firstAt.emplace(members[i].first, i).second;
        if (!repeated)
            return;
    }
    // The search above stored places in members, while the rebuild needs places in kept. For keys
    // a, b, a the second a finds place 0, so kept ends as a with its last value, then b.
    firstAt.clear();
    Json::object_t settled;
    Members &kept = settled;
    for (auto &[key, value] : members) {
        const auto [at, inserted] = firstAt.emplace(key, kept.size());
        if (inserted)
            kept.emplace_back(key, std::move(value));
        else
            kept[at->second].second = std::move(value);
    }
    // firstAt points into the old keys, which die here, after the last use.
    object = Json(std::move(settled));
}

} // namespace

Json *Builder::place(Json value) {
    if (m_open.empty()) {
        m_root = std::move(value);
        return &m_root;
    }
    Json &parent = *m_open.back();
    if (parent.is_array()) {
        parent.get_ptr<Json::array_t *>()->push_back(std::move(value));
        return &parent.get_ptr<Json::array_t *>()->back();
    }
    *m_member = std::move(value);
    return m_member;
}

bool Builder::start_object(std::size_t) {
    m_open.push_back(place(Json::object()));
    return true;
}

bool Builder::key(Json::string_t &value) {
    Members &members = membersOf(*m_open.back());
    // The null fills the slot until place writes the value there. No member is added in between,
    // so m_member stays valid.
    members.emplace_back(value, nullptr);
    m_member = &members.back().second;
    return true;
}

bool Builder::end_object() {
    settleRepeatedKeys(*m_open.back());
    m_open.pop_back();
    return true;
}

bool Builder::start_array(std::size_t) {
    m_open.push_back(place(Json::array()));
    return true;
}

bool Builder::end_array() {
    m_open.pop_back();
    return true;
}

Json parse(std::string_view text) {
    Json root;
    Builder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return Json(Json::value_t::discarded);
    return root;
}

} // namespace json_tree
