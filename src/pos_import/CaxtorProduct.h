#pragma once

#include "pos_import/SqlRow.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

class JsonTextWriter;

// A product of the point-of-sale database, deleted ones included (inactive).
struct CaxtorProduct {
    std::string legacy_id;
    std::string name;
    std::string sku;
    std::string category_legacy_id;
    std::string subcategory_legacy_id;
    std::string unit;
    double price_cost = 0;
    double price_sale = 0;
    double stock_quantity = 0;
    double minimum_stock = 0;
    std::string csosn;
    std::string ncm_code;
    std::string cest_code;
    std::string origin_code;
    bool scale_label_enabled = false;
    std::string scale_label_code;
    // scale_label_validity_days has no source in the database: always written as null.
    std::vector<std::string> barcodes;
    bool is_active = true;
    std::string notes;

    // From a row whose `barcodes` column holds the "|"-joined barcodes.
    static CaxtorProduct fromRow(const SqlRow &row);
    // From a row without that column, with the barcodes already read.
    static CaxtorProduct fromRow(const SqlRow &row, std::vector<std::string> barcodes);
    nlohmann::ordered_json toJson() const;
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("name", name);
        visit("sku", sku);
        visit("category_legacy_id", category_legacy_id);
        visit("subcategory_legacy_id", subcategory_legacy_id);
        visit("unit", unit);
        visit("price_cost", price_cost);
        visit("price_sale", price_sale);
        visit("stock_quantity", stock_quantity);
        visit("minimum_stock", minimum_stock);
        visit("csosn", csosn);
        visit("ncm_code", ncm_code);
        visit("cest_code", cest_code);
        visit("origin_code", origin_code);
        visit("scale_label_enabled", scale_label_enabled);
        visit("scale_label_code", scale_label_code);
        visit("scale_label_validity_days", nullptr);
        visit("barcodes", barcodes);
        visit("is_active", is_active);
        visit("notes", notes);
    }
};
