#pragma once

#include "pos_import/SqlRow.h"

#include <nlohmann/json_fwd.hpp>
#include <string>

class JsonTextWriter;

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
    void writeJson(JsonTextWriter &writer) const;

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("source_table", source_table);
        visit("name", name);
        visit("fantasy_name", fantasy_name);
        visit("document", document);
        visit("state_registration", state_registration);
        visit("email", email);
        visit("phone", phone);
        visit("street", street);
        visit("number", number);
        visit("complement", complement);
        visit("district", district);
        visit("zipcode", zipcode);
        visit("city", city);
        visit("state", state);
        visit("is_customer", is_customer);
        visit("is_supplier", is_supplier);
        visit("is_active", is_active);
    }
};
