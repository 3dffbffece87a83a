#include "pos_import/CaxtorStockEntry.h"

#include "pos_import/LegacyValues.h"
#include "service/Json.h"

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
    Json json = Json::object();
    json["legacy_id"] = legacy_id;
    json["entry_legacy_id"] = entry_legacy_id;
    json["product_legacy_id"] = product_legacy_id;
    json["quantity"] = quantity;
    json["unit_cost"] = unit_cost;
    json["total_cost"] = total_cost;
    json["invoice_item_number"] = invoice_item_number;
    return json;
}

CaxtorStockEntry CaxtorStockEntry::fromRow(const SqlRow &row,
                                           std::vector<CaxtorStockEntryItem> items) {
    CaxtorStockEntry entry;
    entry.legacy_id = legacy::text(row["id_entrada"]);
    entry.supplier_legacy_id = legacy::text(row["id_fornecedor"]);
    entry.purchase_fiscal_legacy_id = legacy::text(row["id_nota_fiscal_compra"]);
    entry.entry_date = legacy::text(row["data_hora"]);
    if (entry.entry_date.empty())
        entry.entry_date = legacy::text(row["data_hora_criado"]);
    entry.type = legacy::text(row["tipo_entrada"]);
    entry.access_key = legacy::text(row["chave_acesso"]);
    entry.series = legacy::text(row["serie"]);
    entry.number = legacy::text(row["numero"]);
    entry.reference = entry.number.empty() ? entry.legacy_id : entry.series + "/" + entry.number;
    entry.total = legacy::decimal(row["valor_total"]);
    entry.items = std::move(items);
    return entry;
}

Json CaxtorStockEntry::toJson() const {
    Json json = Json::object();
    json["legacy_id"] = legacy_id;
    json["supplier_legacy_id"] = supplier_legacy_id;
    json["purchase_fiscal_legacy_id"] = purchase_fiscal_legacy_id;
    json["entry_date"] = entry_date;
    json["type"] = type;
    json["reference"] = reference;
    json["access_key"] = access_key;
    json["series"] = series;
    json["number"] = number;
    json["total"] = total;
    Json itemsJson = Json::array();
    for (const CaxtorStockEntryItem &item : items)
        itemsJson.push_back(item.toJson());
    json["items"] = std::move(itemsJson);
    return json;
}
