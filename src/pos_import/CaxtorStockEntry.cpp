/*
 * Builds goods-received entries and their items from legacy rows and writes them as JSON. Items
 * are decoded from their own rows first, then moved into the entry, whose row also supplies the
 * invoice columns.
 */
#include "pos_import/CaxtorStockEntry.h"

#include "core/RecordJson.h"
#include "pos_import/LegacyValues.h"

CaxtorStockEntryItem CaxtorStockEntryItem::fromRow(const SqlRow &row) {
    CaxtorStockEntryItem item;
    item.legacy_id = legacy::text(row["id_entrada_item"]);
    item.entry_legacy_id = legacy::text(row["id_entrada"]);
    item.product_legacy_id = legacy::text(row["id_produto"]);
    item.quantity = legacy::decimal(row["quantidade"]);
    item.unit_cost = legacy::decimal(row["preco_custo"]);
    item.total_cost = legacy::decimal(row["preco_custo_total"]);
    item.invoice_item_number = legacy::text(row["numero_item_nota_fiscal"]);
    return item;
}

Json CaxtorStockEntryItem::toJson() const {
    return recordJson(*this);
}

void CaxtorStockEntryItem::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}

CaxtorStockEntry CaxtorStockEntry::fromRow(const SqlRow &row,
                                           std::vector<CaxtorStockEntryItem> items) {
    CaxtorStockEntry entry;
    entry.legacy_id = legacy::text(row["id_entrada"]);
    entry.supplier_legacy_id = legacy::text(row["id_fornecedor"]);
    entry.purchase_fiscal_legacy_id = legacy::text(row["id_nota_fiscal_compra"]);
    entry.entry_date = legacy::text(row["data_hora"]);
    // An entry without a date of its own is dated by the row's creation.
    if (entry.entry_date.empty())
        entry.entry_date = legacy::text(row["data_hora_criado"]);
    entry.type = legacy::text(row["tipo_entrada"]);
    entry.access_key = legacy::text(row["chave_acesso"]);
    entry.series = legacy::text(row["serie"]);
    entry.number = legacy::text(row["numero"]);
    // Series 1 and number 245 give "1/245"; an empty series still leaves the slash, as in "/245".
    // Without a number the entry's id is used, so the series and number must be set before this
    // line.
    entry.reference = entry.number.empty() ? entry.legacy_id : entry.series + "/" + entry.number;
    entry.total = legacy::decimal(row["valor_total"]);
    entry.items = std::move(items);
    return entry;
}

Json CaxtorStockEntry::toJson() const {
    return recordJson(*this);
}

void CaxtorStockEntry::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}
