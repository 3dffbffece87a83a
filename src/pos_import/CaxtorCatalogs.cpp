#include "pos_import/CaxtorCatalogs.h"

#include "pos_import/LegacyValues.h"
#include "service/Json.h"

CaxtorCategory CaxtorCategory::fromRow(const SqlRow &row) {
    CaxtorCategory category;
    category.legacy_id = legacy::text(row["id_prod_grupo"]);
    category.name = legacy::text(row["descricao"]);
    category.is_active = legacy::text(row["data_hora_deletado"]).empty();
    return category;
}

Json CaxtorCategory::toJson() const {
    Json json = Json::object();
    json["legacy_id"] = legacy_id;
    json["name"] = name;
    json["is_active"] = is_active;
    return json;
}

CaxtorSubcategory CaxtorSubcategory::fromRow(const SqlRow &row) {
    CaxtorSubcategory subcategory;
    subcategory.legacy_id = legacy::text(row["id_prod_subgrupo"]);
    subcategory.category_legacy_id = legacy::text(row["id_prod_grupo"]);
    subcategory.name = legacy::text(row["descricao"]);
    subcategory.is_active = legacy::text(row["data_hora_deletado"]).empty();
    return subcategory;
}

Json CaxtorSubcategory::toJson() const {
    Json json = Json::object();
    json["legacy_id"] = legacy_id;
    json["category_legacy_id"] = category_legacy_id;
    json["name"] = name;
    json["is_active"] = is_active;
    return json;
}
