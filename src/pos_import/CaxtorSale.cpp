/*
 * Builds a sale and its parts from rows of the legacy database and writes them out as JSON. The
 * items and payments are made from their own rows first and handed to CaxtorSale::fromRow, which
 * takes the header and the fiscal document from a single sale row. Values go through the legacy
 * helpers, so text, decimals and flags are decoded by the same rules in each record. Both JSON
 * forms walk visitFields, so a new field has to be filled in fromRow and listed there.
 */
#include "pos_import/CaxtorSale.h"

#include "core/RecordJson.h"
#include "pos_import/LegacyValues.h"

namespace {

// The fallback column is read only when the first one gives empty text.
std::string firstNonEmpty(const SqlRow &row, const char *column, const char *fallbackColumn) {
    std::string text = legacy::text(row[column]);
    return text.empty() ? legacy::text(row[fallbackColumn]) : text;
}

} // namespace

CaxtorSaleItem CaxtorSaleItem::fromRow(const SqlRow &row) {
    CaxtorSaleItem item;
    item.legacy_id = legacy::text(row["id_venda_item"]);
    item.sale_legacy_id = legacy::text(row["id_venda"]);
    item.product_legacy_id = legacy::text(row["id_produto"]);
    item.description = legacy::text(row["descricao"]);
    item.unit = legacy::text(row["unidade"]);
    item.quantity = legacy::decimal(row["qtd"]);
    item.unit_price = legacy::decimal(row["valor_unitario"]);
    // Two discounts in money are added: 1.50 on the item and 0.50 from the operation give 2.00.
    item.discount =
        legacy::decimal(row["desconto_reais"]) + legacy::decimal(row["desconto_reais_operacao"]);
    item.total = legacy::decimal(row["valor_total_liquido"]);
    // Both parts are per unit, so the sum is not multiplied by the quantity: 4.00 plus 0.25 gives
    // 4.25 whether 1 or 10 were sold.
    item.cost = legacy::decimal(row["preco_custo_unitario"]) +
                legacy::decimal(row["outros_custos_unitario"]);
    item.is_cancelled = legacy::flag(row, "cancelado");
    item.notes = legacy::text(row["observacao"]);
    return item;
}

Json CaxtorSaleItem::toJson() const {
    return recordJson(*this);
}

void CaxtorSaleItem::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}

CaxtorSalePayment CaxtorSalePayment::fromRow(const SqlRow &row) {
    CaxtorSalePayment payment;
    payment.legacy_id = legacy::text(row["id_venda_forma_pagamento"]);
    payment.sale_legacy_id = legacy::text(row["id_venda"]);
    payment.payment_code = legacy::wholeCode(row["forma_pagamento"], "forma_pagamento");
    payment.amount = legacy::decimal(row["valor"]);
    payment.received_amount = legacy::decimal(row["valor_recebimento"]);
    payment.due_date = legacy::text(row["vencimento"]);
    payment.card_brand = legacy::text(row["bandeira_cartao"]);
    payment.is_cancelled = legacy::flag(row, "pagamento_cancelado_pelo_usuario");
    return payment;
}

Json CaxtorSalePayment::toJson() const {
    return recordJson(*this);
}

void CaxtorSalePayment::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}

// The invoice columns are expected in the sale's own row, next to the sale's columns. A null
// result is a normal outcome that CaxtorSale::fromRow stores as it is.
std::shared_ptr<const CaxtorFiscalDocument> CaxtorFiscalDocument::fromSaleRow(const SqlRow &row) {
    std::string legacyId = legacy::text(row["id_nota_fiscal"]);
    // Decoded before the id is tested, so a value that legacy::flag rejects fails the sale even
    // when the id is empty. CaxtorStockBalance::read relies on the same rule.
    const bool production = legacy::flag(row, "is_ambiente_producao");
    if (legacyId.empty() || !production)
        return nullptr;

    auto document = std::make_shared<CaxtorFiscalDocument>();
    document->legacy_id = std::move(legacyId);
    // Looks for 55 anywhere in the text, so "55" and "NF-e 55" both give 55 (NF-e). Everything
    // else, empty text included, becomes 65 (NFC-e).
    document->model =
        legacy::text(row["fiscal_modelo"]).find("55") != std::string::npos ? "55" : "65";
    document->access_key = legacy::text(row["chave_acesso"]);
    document->series = legacy::text(row["serie"]);
    document->number = legacy::text(row["numero"]);
    document->issue_date = legacy::text(row["data_hora_emissao"]);
    document->request_xml = legacy::blobText(row["xml_enviado_autorizacao"]);
    document->response_xml = legacy::blobText(row["xml_retornado_autorizacao"]);
    document->protocol = legacy::text(row["protocolo_autorizacao"]);
    document->status_code = legacy::text(row["c_msg"]);
    document->status_message = legacy::text(row["x_msg"]);
    document->cancel_request_xml = legacy::blobText(row["xml_enviado_cancelamento"]);
    document->cancel_response_xml = legacy::blobText(row["xml_retornado_cancelamento"]);
    document->cancel_protocol = legacy::text(row["protocolo_cancelamento"]);
    // The cancellation is tested first because a cancelled invoice can still carry its
    // authorization protocol: with both filled the status is cancelled, with only the latter
    // authorized, with neither error.
    document->status = !document->cancel_protocol.empty() ? "cancelled"
                       : !document->protocol.empty()      ? "authorized"
                                                          : "error";
    return document;
}

Json CaxtorFiscalDocument::toJson() const {
    return recordJson(*this);
}

void CaxtorFiscalDocument::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}

// Takes the lists by value and moves them in, so a caller that passes temporaries or moves them
// copies no item. It does not compare their sale ids with the row's: the caller must group them.
CaxtorSale CaxtorSale::fromRow(const SqlRow &row, std::vector<CaxtorSaleItem> items,
                               std::vector<CaxtorSalePayment> payments) {
    CaxtorSale sale;
    sale.legacy_id = legacy::text(row["id_venda"]);
    sale.code = legacy::text(row["codigo_venda"]);
    // A sale without a finishing time is dated by its creation.
    sale.sale_date = firstNonEmpty(row, "data_hora_finalizada", "data_hora_criado");
    sale.customer_legacy_id = legacy::text(row["id_cliente"]);
    // The company number (CNPJ) wins when both are filled; the personal one (CPF) is used only
    // without it.
    sale.customer_document = firstNonEmpty(row, "cnpj_cliente", "cpf_cliente");
    sale.customer_name = legacy::text(row["nome_cliente"]);
    sale.is_cancelled = legacy::flag(row, "cancelada_pelo_usuario");
    sale.subtotal = legacy::decimal(row["valor_total_bruto_itens"]);
    // Item discounts plus the discount on the sale as a whole: 3.00 and 2.00 give 5.00.
    sale.discount = legacy::decimal(row["valor_total_desconto_reais_itens"]) +
                    legacy::decimal(row["desconto_reais"]);
    // Additions, service charges and the delivery fee end up in one figure: 1.00, 2.50 and 6.00
    // give 9.50.
    sale.surcharge = legacy::decimal(row["valor_total_acrescimos"]) +
                     legacy::decimal(row["valor_total_taxas_servico"]) +
                     legacy::decimal(row["delivery_taxa_valor"]);
    // Taken from the database as stored, not recomputed from the subtotal, discount and surcharge
    // above.
    sale.total = legacy::decimal(row["valor_total"]);
    sale.notes = legacy::text(row["observacao"]);
    sale.fiscal = CaxtorFiscalDocument::fromSaleRow(row);
    sale.items = std::move(items);
    sale.payments = std::move(payments);
    return sale;
}

Json CaxtorSale::toJson() const {
    return recordJson(*this);
}

void CaxtorSale::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}
