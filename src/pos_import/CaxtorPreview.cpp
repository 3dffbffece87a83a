/*
 * Builds what a preview shows from the database: the company's data, read from one row with a
 * one-line address composed from it, and the record counts by label. Both are turned into JSON
 * objects by hand-written key lists.
 */
#include "pos_import/CaxtorPreview.h"

#include "pos_import/LegacyValues.h"
#include "service/Json.h"

CompanyPreview CompanyPreview::fromRow(const SqlRow &row) {
    CompanyPreview company;
    company.legacy_id = legacy::text(row["id_dados_empresa"]);
    company.legal_name = legacy::text(row["razao_social"]);
    company.trade_name = legacy::text(row["nome"]);
    company.document = legacy::text(row["cpf_cnpj"]);
    company.state_registration = legacy::text(row["inscricao_estadual"]);
    company.phone = legacy::text(row["fone"]);
    company.email = legacy::text(row["email"]);
    company.street = legacy::text(row["logradouro"]);
    company.number = legacy::text(row["numero"]);
    company.complement = legacy::text(row["complemento"]);
    company.district = legacy::text(row["bairro"]);
    company.zipcode = legacy::text(row["cep"]);
    company.city = legacy::text(row["cidade"]);
    company.state = legacy::text(row["sigla_estado"]);

    // Stays empty without a zipcode, so the loop skips it instead of adding a bare "CEP ". It is a
    // named variable because the array below keeps its address.
    const std::string zipPart = company.zipcode.empty() ? std::string() : "CEP " + company.zipcode;
    const std::string *parts[] = {&company.street, &company.number, &company.district, &zipPart};
    // Empty parts leave no stray comma: street "Rua A", no number, district "Centro" and zipcode
    // "01000-000" give "Rua A, Centro, CEP 01000-000".
    for (const std::string *part : parts) {
        if (part->empty())
            continue;
        if (!company.address.empty())
            company.address += ", ";
        company.address += *part;
    }
    return company;
}

// The composed address is not among the keys; only its separate parts are sent.
Json CompanyPreview::toJson() const {
    Json json = Json::object();
    json["legacy_id"] = legacy_id;
    json["legal_name"] = legal_name;
    json["trade_name"] = trade_name;
    json["document"] = document;
    json["state_registration"] = state_registration;
    json["phone"] = phone;
    json["email"] = email;
    json["street"] = street;
    json["number"] = number;
    json["district"] = district;
    json["zipcode"] = zipcode;
    json["complement"] = complement;
    json["city"] = city;
    json["state"] = state;
    return json;
}

Json CaxtorPreview::countsJson() const {
    Json json = Json::object();
    // Labels become keys, so a repeated label would keep only its last total. Without counts the
    // result is an empty object, not null.
    for (const auto &[label, total] : counts)
        json[label] = total;
    return json;
}
