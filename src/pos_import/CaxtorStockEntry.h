#pragma once

#include "pos_import/SqlRow.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

struct CaxtorStockEntryItem {
    std::string legacy_id;
    std::string entry_legacy_id;
    std::string product_legacy_id;
    double quantity = 0;
    double unit_cost = 0;
    double total_cost = 0;
    std::string invoice_item_number;

    static CaxtorStockEntryItem fromRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
};

// Goods received, usually against a purchase invoice; the invoice's columns come from the
// joined invoice row (empty, total 0, when there is none).
struct CaxtorStockEntry {
    std::string legacy_id;
    std::string supplier_legacy_id;
    std::string purchase_fiscal_legacy_id;
    std::string entry_date;
    std::string type;
    std::string reference;
    std::string access_key;
    std::string series;
    std::string number;
    double total = 0;
    std::vector<CaxtorStockEntryItem> items;

    static CaxtorStockEntry fromRow(const SqlRow &row, std::vector<CaxtorStockEntryItem> items);
    nlohmann::ordered_json toJson() const;
};
