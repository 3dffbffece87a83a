#pragma once

#include "pos_import/SqlRow.h"

#include <nlohmann/json_fwd.hpp>
#include <string>

// A customer or a supplier; both queries give the same column names. A customer with two
// live main addresses gives two participants with the same legacy_id.
struct CaxtorParticipant {
    std::string legacy_id;
    std::string source_table;
    std::string name;
    std::string fantasy_name;
    std::string document;
    std::string state_registration;
    std::string email;
    std::string phone;
    std::string street;
    std::string number;
    std::string complement;
    std::string district;
    std::string zipcode;
    std::string city;
    std::string state;
    bool is_customer = false;
    bool is_supplier = false;
    bool is_active = true;

    static CaxtorParticipant fromRow(const SqlRow &row);
    nlohmann::ordered_json toJson() const;
};
