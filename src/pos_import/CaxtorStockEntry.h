#pragma once

#include "pos_import/SqlRow.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

class JsonTextWriter;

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
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("entry_legacy_id", entry_legacy_id);
        visit("product_legacy_id", product_legacy_id);
        visit("quantity", quantity);
        visit("unit_cost", unit_cost);
        visit("total_cost", total_cost);
        visit("invoice_item_number", invoice_item_number);
    }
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
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("supplier_legacy_id", supplier_legacy_id);
        visit("purchase_fiscal_legacy_id", purchase_fiscal_legacy_id);
        visit("entry_date", entry_date);
        visit("type", type);
        visit("reference", reference);
        visit("access_key", access_key);
        visit("series", series);
        visit("number", number);
        visit("total", total);
        visit("items", items);
    }
};
