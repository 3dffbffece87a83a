#pragma once

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

// What the stand-in checks in a products or customers sheet before importing it. The rules
// are the stand-in's own: required columns, numbers written with a decimal comma or point,
// customer documents of 11 or 14 digits; unknown categories and products without NCM are
// warnings that the person must accept (they create categories and use the generic tax
// profile).
namespace sandbox {

// A category (parent empty) or a subcategory of parent.
struct SpreadsheetCategory {
    std::string parent;
    std::string name;
};

// Categories compare by their trimmed, upper-cased names.
std::string spreadsheetCategoryKey(const std::string &parent, const std::string &name);
using SpreadsheetCategoryKeys = std::set<std::string>;

struct SpreadsheetVerdict {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    bool requiresAcceptance = false;
    // What an import would create, categories before their subcategories.
    std::vector<SpreadsheetCategory> newCategories;

    nlohmann::ordered_json toJson() const; // the validation's answer
};

// type is "products" or "customers"; rows an array of objects of texts.
SpreadsheetVerdict checkSpreadsheet(const std::string &type, const nlohmann::ordered_json &rows,
                                    const SpreadsheetCategoryKeys &knownCategories);

} // namespace sandbox
