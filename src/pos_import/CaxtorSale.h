#pragma once

#include "pos_import/SqlRow.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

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
};
