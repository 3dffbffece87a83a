#include "pos_import/CaxtorCursors.h"

#include "pos_import/CaxtorQueries.h"
#include "pos_import/LegacyValues.h"
#include "pos_import/ProductOrder.h"
#include "pos_import/SqlConnection.h"

#include <string>

namespace {

// Row keys are rowids, or NULL for a missing invoice row; equal when both are NULL.
bool sameKey(const SqlValue &a, const SqlValue &b) {
    // The type is compared too, so that a NULL never equals a rowid that happens to hold the same
    // integer.
    return a.type == b.type && a.integer == b.integer;
}

} // namespace

bool ChildLinks::salesByText(SqlConnection &connection) {
    if (m_sales)
        return *m_sales;
    bool byText = false;
    // Rows come for a numeric column holding text, which fails the read, or for their sale id.
    SqlStatement items = connection.prepare(caxtor_queries::saleItemChecks);
    while (items.step()) {
        legacy::flag(items.value(0), "cancelado");
        byText = true;
    }
    SqlStatement payments = connection.prepare(caxtor_queries::salePaymentChecks);
    while (payments.step()) {
        legacy::wholeCode(payments.value(0), "forma_pagamento");
        legacy::flag(payments.value(1), "pagamento_cancelado_pelo_usuario");
        byText = true;
    }
    if (!byText)
        byText = connection.prepare(caxtor_queries::saleIdNotInteger).step();
    m_sales = byText;
    return byText;
}

bool ChildLinks::entriesByText(SqlConnection &connection) {
    if (!m_entries) {
        SqlStatement check = connection.prepare(caxtor_queries::stockEntryIdNotInteger);
        m_entries = check.step() && check.value(0).integer != 0;
    }
    return *m_entries;
}

ParticipantCursor::ParticipantCursor(SqlConnection &connection)
    : m_connection(connection) {
    m_statement.emplace(m_connection.prepare(caxtor_queries::customers));
}

std::optional<CaxtorParticipant> ParticipantCursor::next() {
    // All customers, then all suppliers.
    while (!m_statement->step()) {
        if (m_query == 1)
            return std::nullopt;
        m_query = 1;
        m_statement.reset();
        m_statement.emplace(m_connection.prepare(caxtor_queries::suppliers));
    }
    return CaxtorParticipant::fromRow(m_statement->row());
}

void ProductCursor::sortOnce(SqlConnection &connection) {
    SqlStatement sorted =
        connection.prepare("SELECT 1 FROM temp.sqlite_master WHERE name = 'caxtor_product_order'");
    if (sorted.step())
        return;
    const std::vector<std::int64_t> order = product_order::sortedRowids(connection);
    connection.execute(caxtor_queries::productOrderTable);
    try {
        SqlStatement insert = connection.prepare(caxtor_queries::productOrderRow);
        for (const std::int64_t rowid : order) {
            insert.reset();
            insert.bind(1, rowid);
            insert.step();
        }
    } catch (...) {
        // A part of the order must never pass for the whole of it.
        connection.execute("DROP TABLE temp.caxtor_product_order");
        throw;
    }
}

ProductCursor::ProductCursor(SqlConnection &connection)
    : m_products((sortOnce(connection), connection.prepare(caxtor_queries::productsInOrder)))
    , m_barcodes(connection.prepare(caxtor_queries::productBarcodesInOrder))
    , m_rowidColumn(m_products.indexOf("product_rowid")) {
    m_barcodeRow = m_barcodes.step();
}

std::optional<CaxtorProduct> ProductCursor::next() {
    if (!m_products.step())
        return std::nullopt;
    // The barcodes come in the products' order: this product's are next in line, if any.
    const std::int64_t rowid = m_products.value(m_rowidColumn).integer;
    std::vector<std::string> barcodes;
    while (m_barcodeRow && m_barcodes.value(0).integer == rowid) {
        // SQLite's own text form of the value, as GROUP_CONCAT would join it.
        legacy::appendBarcodes(barcodes, m_barcodes.sqliteText(1));
        m_barcodeRow = m_barcodes.step();
    }
    return CaxtorProduct::fromRow(m_products.row(), std::move(barcodes));
}

SaleCursor::SaleCursor(SqlConnection &connection, bool childrenByText)
    : m_sales(connection.prepare(caxtor_queries::sales))
    , m_items(connection.prepare(childrenByText ? caxtor_queries::saleItemsByText
                                                : caxtor_queries::saleItems))
    , m_payments(connection.prepare(childrenByText ? caxtor_queries::salePaymentsByText
                                                   : caxtor_queries::salePayments))
    , m_rowidColumn(m_sales.indexOf("sale_rowid")) {
    m_saleRow = m_sales.step();
    m_itemRow = m_items.step();
    m_paymentRow = m_payments.step();
}

// The temporary ChildLinks runs its scans for this cursor alone; pass the answer to the other
// constructor when it is already known.
SaleCursor::SaleCursor(SqlConnection &connection)
    : SaleCursor(connection, ChildLinks().salesByText(connection)) {}

std::optional<CaxtorSale> SaleCursor::next() {
    if (!m_saleRow)
        return std::nullopt;
    const std::int64_t rowid = m_sales.value(m_rowidColumn).integer;
    std::vector<CaxtorSaleItem> items;
    std::vector<CaxtorSalePayment> payments;
    if (m_repeatedRowid == rowid) {
        items = std::move(m_repeatedItems);
        payments = std::move(m_repeatedPayments);
    } else {
        // The children come in the sales' order: this sale's are next in line, if any.
        while (m_itemRow && m_items.value(0).integer == rowid) {
            items.push_back(CaxtorSaleItem::fromRow(m_items.row()));
            m_itemRow = m_items.step();
        }
        while (m_paymentRow && m_payments.value(0).integer == rowid) {
            payments.push_back(CaxtorSalePayment::fromRow(m_payments.row()));
            m_paymentRow = m_payments.step();
        }
    }
    CaxtorSale sale = CaxtorSale::fromRow(m_sales.row(), std::move(items), std::move(payments));
    m_saleRow = m_sales.step();
    m_repeatedRowid.reset();
    if (m_saleRow && m_sales.value(m_rowidColumn).integer == rowid) {
        m_repeatedRowid = rowid;
        m_repeatedItems = sale.items;
        m_repeatedPayments = sale.payments;
    }
    return sale;
}

StockEntryCursor::StockEntryCursor(SqlConnection &connection, bool itemsByText)
    : m_entries(connection.prepare(caxtor_queries::stockEntries))
    , m_items(connection.prepare(itemsByText ? caxtor_queries::stockEntryItemsByText
                                             : caxtor_queries::stockEntryItems))
    , m_entryRowidColumn(m_entries.indexOf("entry_rowid"))
    , m_invoiceRowidColumn(m_entries.indexOf("invoice_rowid")) {
    m_itemRow = m_items.step();
}

StockEntryCursor::StockEntryCursor(SqlConnection &connection)
    : StockEntryCursor(connection, ChildLinks().entriesByText(connection)) {}

std::optional<CaxtorStockEntry> StockEntryCursor::next() {
    while (m_entries.step()) {
        const SqlValue entry = m_entries.value(m_entryRowidColumn);
        const SqlValue invoice = m_entries.value(m_invoiceRowidColumn);
        std::vector<CaxtorStockEntryItem> items;
        while (m_itemRow && sameKey(m_items.value(0), entry) &&
               sameKey(m_items.value(1), invoice)) {
            items.push_back(CaxtorStockEntryItem::fromRow(m_items.row()));
            m_itemRow = m_items.step();
        }
        // An entry without live items is not read.
        if (!items.empty())
            return CaxtorStockEntry::fromRow(m_entries.row(), std::move(items));
    }
    return std::nullopt;
}

StockAdjustmentCursor::StockAdjustmentCursor(SqlConnection &connection)
    : m_statement(connection.prepare(caxtor_queries::stockAdjustments)) {}

std::optional<CaxtorStockAdjustment> StockAdjustmentCursor::next() {
    if (!m_statement.step())
        return std::nullopt;
    return CaxtorStockAdjustment::fromRow(m_statement.row());
}

PhotoCursor::PhotoCursor(SqlConnection &connection)
    : m_statement(connection.prepare(caxtor_queries::photos)) {}

std::optional<CaxtorPhoto> PhotoCursor::next() {
    while (m_statement.step()) {
        CaxtorPhoto photo = CaxtorPhoto::fromRow(m_statement.row());
        // A photo stored as text or as an empty blob has nothing to send.
        if (!photo.blob_base64.empty())
            return photo;
    }
    return std::nullopt;
}
