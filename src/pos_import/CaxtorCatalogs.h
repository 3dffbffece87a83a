#pragma once

#include "pos_import/SqlRow.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

// A product group; deleted groups are kept, inactive.
struct CaxtorCategory {
    std::string legacy_id;
    std::string name;
    bool is_active = true;

    static CaxtorCategory fromRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
};

// A product subgroup; deleted subgroups are kept, inactive.
struct CaxtorSubcategory {
    std::string legacy_id;
    std::string category_legacy_id;
    std::string name;
    bool is_active = true;

    static CaxtorSubcategory fromRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
};

struct CaxtorCatalogs {
    std::vector<CaxtorCategory> categories;
    std::vector<CaxtorSubcategory> subcategories;
};
