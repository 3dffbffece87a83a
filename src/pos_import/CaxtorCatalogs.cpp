#include "pos_import/CaxtorCatalogs.h"

#include "core/RecordJson.h"
#include "pos_import/LegacyValues.h"

CaxtorCategory CaxtorCategory::fromRow(const SqlRow &row) {
    CaxtorCategory category;
    category.legacy_id = legacy::text(row["id_prod_grupo"]);
    category.name = legacy::text(row["descricao"]);
    // Any text in the deletion column makes the group inactive; the record is still returned.
    category.is_active = legacy::text(row["data_hora_deletado"]).empty();
    return category;
}

Json CaxtorCategory::toJson() const {
    return recordJson(*this);
}

void CaxtorCategory::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}

CaxtorSubcategory CaxtorSubcategory::fromRow(const SqlRow &row) {
    CaxtorSubcategory subcategory;
    subcategory.legacy_id = legacy::text(row["id_prod_subgrupo"]);
    // Read the same way as CaxtorCategory::legacy_id, so the two texts can be compared to find the
    // parent group.
    subcategory.category_legacy_id = legacy::text(row["id_prod_grupo"]);
    subcategory.name = legacy::text(row["descricao"]);
    subcategory.is_active = legacy::text(row["data_hora_deletado"]).empty();
    return subcategory;
}

Json CaxtorSubcategory::toJson() const {
    return recordJson(*this);
}

void CaxtorSubcategory::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}
