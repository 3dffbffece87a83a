#pragma once

#include "pos_import/SqlRow.h"

#include <nlohmann/json_fwd.hpp>
#include <string>

// A loose stock adjustment: a signed change of a product's stock.
struct CaxtorStockAdjustment {
    std::string legacy_id;
    std::string product_legacy_id;
    std::string adjustment_date;
    double quantity = 0;

    static CaxtorStockAdjustment fromRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
};
