#pragma once

#include "pos_import/SqlRow.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

class JsonTextWriter;

struct CaxtorSaleItem {
    std::string legacy_id;
    std::string sale_legacy_id;
    std::string product_legacy_id;
    std::string description;
    std::string unit;
    double quantity = 0;
    double unit_price = 0;
    double discount = 0;
    double total = 0;
    double cost = 0; // per unit
    bool is_cancelled = false;
    std::string notes;

    static CaxtorSaleItem fromRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("sale_legacy_id", sale_legacy_id);
        visit("product_legacy_id", product_legacy_id);
        visit("description", description);
        visit("unit", unit);
        visit("quantity", quantity);
        visit("unit_price", unit_price);
        visit("discount", discount);
        visit("total", total);
        visit("cost", cost);
        visit("is_cancelled", is_cancelled);
        visit("notes", notes);
    }
};

struct CaxtorSalePayment {
    std::string legacy_id;
    std::string sale_legacy_id;
    std::int64_t payment_code = -1;
    double amount = 0;
    double received_amount = 0;
    std::string due_date;
    std::string card_brand;
    bool is_cancelled = false;

    static CaxtorSalePayment fromRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("sale_legacy_id", sale_legacy_id);
        visit("payment_code", payment_code);
        visit("amount", amount);
        visit("received_amount", received_amount);
        visit("due_date", due_date);
        visit("card_brand", card_brand);
        visit("is_cancelled", is_cancelled);
    }
};

// The NF-e or NFC-e of a sale, with the XML exchanged with the tax authority.
struct CaxtorFiscalDocument {
    std::string legacy_id;
    std::string model;
    std::string access_key;
    std::string series;
    std::string number;
    std::string issue_date;
    std::string request_xml;
    std::string response_xml;
    std::string protocol;
    std::string status_code;
    std::string status_message;
    std::string cancel_request_xml;
    std::string cancel_response_xml;
    std::string cancel_protocol;
    std::string status;

    // Only invoices of the production environment are documents; homologation invoices
    // and sales whose invoice row is missing give none.
    static std::shared_ptr<const CaxtorFiscalDocument> fromSaleRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("model", model);
        visit("access_key", access_key);
        visit("series", series);
        visit("number", number);
        visit("issue_date", issue_date);
        visit("request_xml", request_xml);
        visit("response_xml", response_xml);
        visit("protocol", protocol);
        visit("status_code", status_code);
        visit("status_message", status_message);
        visit("cancel_request_xml", cancel_request_xml);
        visit("cancel_response_xml", cancel_response_xml);
        visit("cancel_protocol", cancel_protocol);
        visit("status", status);
    }
};

// A finished sale with its items, payments and fiscal document.
struct CaxtorSale {
    std::string legacy_id;
    std::string code;
    std::string sale_date;
    std::string customer_legacy_id;
    std::string customer_document;
    std::string customer_name;
    bool is_cancelled = false;
    double subtotal = 0;
    double discount = 0;
    double surcharge = 0;
    double total = 0;
    std::string notes;
    // Shared, not copied: a sale is held once for the whole import; null when absent.
    std::shared_ptr<const CaxtorFiscalDocument> fiscal;
    std::vector<CaxtorSaleItem> items;
    std::vector<CaxtorSalePayment> payments;

    static CaxtorSale fromRow(const SqlRow &row, std::vector<CaxtorSaleItem> items,
                              std::vector<CaxtorSalePayment> payments);
    nlohmann::ordered_json toJson() const;
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("code", code);
        visit("sale_date", sale_date);
        visit("customer_legacy_id", customer_legacy_id);
        visit("customer_document", customer_document);
        visit("customer_name", customer_name);
        visit("is_cancelled", is_cancelled);
        visit("subtotal", subtotal);
        visit("discount", discount);
        visit("surcharge", surcharge);
        visit("total", total);
        visit("notes", notes);
        visit("fiscal", fiscal);
        visit("items", items);
        visit("payments", payments);
    }
};
