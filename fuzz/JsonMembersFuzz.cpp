// Reading a JSON object member by member (wire/JsonMembers.h) against the parser reading it
// whole: the walk succeeds exactly when the text is an object, the members and elements it hands
// out rebuild the same tree, and the check of a piece agrees with the parser's.

#include "FuzzSupport.h"
#include "wire/JsonMembers.h"
#include "wire/JsonTree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    using Json = json_tree::Json;
    const auto whole = json_tree::parse(text);
    Json rebuilt = Json::object();
    const bool walked =
        json_members::forEachMember(text, [&](const std::string &key, std::string_view value) {
            auto piece = json_tree::parse(value);
            // Slices of a few bytes cut texts everywhere a long one may be cut.
            FUZZ_CHECK(json_members::accept(value) == !piece.is_discarded());
            FUZZ_CHECK(json_members::accept(value, 5) == !piece.is_discarded());
            if (piece.is_discarded())
                return false;
            if (piece.is_array()) {
                std::size_t at = 0;
                FUZZ_CHECK(json_members::forEachElement(value, [&](std::string_view element) {
                    FUZZ_CHECK(at < piece.size() && json_tree::parse(element) == piece[at]);
                    ++at;
                    return true;
                }));
                FUZZ_CHECK(at == piece.size());
            }
            // The first place of a repeated key, its last value, as the parser keeps it.
            rebuilt[key] = std::move(piece);
            return true;
        });
    FUZZ_CHECK(walked == (!whole.is_discarded() && whole.is_object()));
    FUZZ_CHECK(!walked || rebuilt == whole);
    return 0;
}
