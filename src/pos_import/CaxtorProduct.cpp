#include "pos_import/CaxtorProduct.h"

#include "core/RecordJson.h"
#include "pos_import/LegacyValues.h"

namespace {

std::string textOr(const SqlValue &value, const char *fallback) {
    std::string text = legacy::text(value);
    return text.empty() ? std::string(fallback) : text;
}

} // namespace

CaxtorProduct CaxtorProduct::fromRow(const SqlRow &row) {
    std::vector<std::string> barcodes = legacy::splitBarcodes(legacy::text(row["barcodes"]));
    return fromRow(row, std::move(barcodes));
}

CaxtorProduct CaxtorProduct::fromRow(const SqlRow &row, std::vector<std::string> barcodes) {
    CaxtorProduct product;
    product.legacy_id = legacy::text(row["id_produto"]);
    product.name = legacy::text(row["descricao"]);
    product.scale_label_code = legacy::scaleCode(row);
    product.scale_label_enabled =
        legacy::flag(row, "codigo_produto_balanca_etiquetadora_habilitado");
    product.sku = product.scale_label_code.empty() ? legacy::text(row["codigo_produto"])
                                                   : product.scale_label_code;
    product.category_legacy_id = legacy::text(row["id_prod_grupo"]);
    product.subcategory_legacy_id = legacy::text(row["id_prod_subgrupo"]);
    product.unit = textOr(row["unidade_descricao"], "UN");
    product.price_cost =
        legacy::decimal(row["preco_custo"]) + legacy::decimal(row["outros_custos"]);
    product.price_sale = legacy::decimal(row["preco_venda"]);
    product.stock_quantity = legacy::decimal(row["qtd_estoque"]);
    product.minimum_stock = legacy::decimal(row["qtd_estoque_minimo"]);
    product.csosn = textOr(row["cst_icms"], "102");
    product.ncm_code = legacy::text(row["ncm"]);
    product.cest_code = legacy::text(row["cest"]);
    product.origin_code = textOr(row["origem_mercadoria"], "0");
    product.barcodes = std::move(barcodes);
    product.is_active = legacy::text(row["data_hora_deletado"]).empty();
    product.notes = legacy::text(row["descricao_detalhada"]);
    return product;
}

Json CaxtorProduct::toJson() const {
    return recordJson(*this);
}

void CaxtorProduct::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}
