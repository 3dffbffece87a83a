/*
 * Decodes one row of a loose stock adjustment into a record and writes it as JSON through its
 * field list.
 */
#include "pos_import/CaxtorStockAdjustment.h"

#include "core/RecordJson.h"
#include "pos_import/LegacyValues.h"

CaxtorStockAdjustment CaxtorStockAdjustment::fromRow(const SqlRow &row) {
    CaxtorStockAdjustment adjustment;
    adjustment.legacy_id = legacy::text(row["id_prod_ajuste_estoque"]);
    adjustment.product_legacy_id = legacy::text(row["id_produto"]);
    adjustment.adjustment_date = legacy::text(row["data_hora_criado"]);
    // The sign is kept, since CaxtorStockBalance adds this figure as it stands.
    adjustment.quantity = legacy::decimal(row["qtd_ajuste"]);
    return adjustment;
}

Json CaxtorStockAdjustment::toJson() const {
    return recordJson(*this);
}

void CaxtorStockAdjustment::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}
