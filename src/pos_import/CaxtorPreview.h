#pragma once

#include "pos_import/SqlRow.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

// The active company of a point-of-sale database; every field by the legacy text rule.
struct CompanyPreview {
    std::string legacy_id;
    std::string legal_name;
    std::string trade_name;
    std::string document;
    std::string state_registration;
    std::string phone;
    std::string email;
    std::string address; // for the screen only
    std::string street;
    std::string number;
    std::string complement;
    std::string district;
    std::string zipcode;
    std::string city;
    std::string state;

    static CompanyPreview fromRow(const SqlRow &row);
    // The company as the import service receives it, in its order, without the address.
    nlohmann::ordered_json toJson() const;
};

// The first reading of a database: its company and the live row counts of ten tables.
struct CaxtorPreview {
    CompanyPreview company;
    std::vector<std::pair<std::string, std::int64_t>> counts;

    // The counts as one object, labels as keys in their order.
    nlohmann::ordered_json countsJson() const;
};
