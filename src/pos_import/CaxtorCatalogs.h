#pragma once

#include "pos_import/SqlRow.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

class JsonTextWriter;

// A product group; deleted groups are kept, inactive.
struct CaxtorCategory {
    std::string legacy_id;
    std::string name;
    bool is_active = true;

    static CaxtorCategory fromRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("name", name);
        visit("is_active", is_active);
    }
};

// A product subgroup; deleted subgroups are kept, inactive.
struct CaxtorSubcategory {
    std::string legacy_id;
    std::string category_legacy_id;
    std::string name;
    bool is_active = true;

    static CaxtorSubcategory fromRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("category_legacy_id", category_legacy_id);
        visit("name", name);
        visit("is_active", is_active);
    }
};

struct CaxtorCatalogs {
    std::vector<CaxtorCategory> categories;
    std::vector<CaxtorSubcategory> subcategories;
};
