#pragma once

#include "pos_import/SqlRow.h"

#include <nlohmann/json_fwd.hpp>
#include <string>

class JsonTextWriter;

// A loose stock adjustment: a signed change of a product's stock.
struct CaxtorStockAdjustment {
    std::string legacy_id;
    std::string product_legacy_id;
    std::string adjustment_date;
    double quantity = 0;

    static CaxtorStockAdjustment fromRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("product_legacy_id", product_legacy_id);
        visit("adjustment_date", adjustment_date);
        visit("quantity", quantity);
    }
};
