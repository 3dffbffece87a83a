/*
 * Steps through SQL statements and builds one record per next() call, with nullopt marking the
 * end. Where a record has children, their statements run beside the parent's, and the foremost
 * child row waits until the parent with its key comes up. This merge works only while parents and
 * children arrive in the same order. ChildLinks settles beforehand which form of the child queries
 * the sale and stock entry cursors prepare.
 */
#include "pos_import/CaxtorCursors.h"

#include "pos_import/CaxtorQueries.h"
#include "pos_import/LegacyValues.h"
#include "pos_import/SqlConnection.h"

namespace {

// Row keys are rowids, or NULL for a missing invoice row; equal when both are NULL.
bool sameKey(const SqlValue &a, const SqlValue &b) {
    // The type is compared too, so that a NULL never equals a rowid that happens to hold the same
    // integer.
    return a.type == b.type && a.integer == b.integer;
}

} // namespace

// Combines three checks, where a single row from any of them makes the answer true, and keeps the
// answer for later calls. If a check throws, sales_ stays unset and the next call scans again.
bool ChildLinks::salesByText(SqlConnection &connection) {
    if (sales_)
        return *sales_;
    bool byText = false;
    // Rows come for a numeric column holding text, which fails the read, or for their sale id.
    SqlStatement items = connection.prepare(caxtor_queries::saleItemChecks);
    while (items.step()) {
        // The result is dropped on purpose: the call is here to fail on a value that is not a
        // valid flag. A row that passes is one reported for its sale id.
        legacy::flag(items.value(0), "cancelado");
        byText = true;
    }
    SqlStatement payments = connection.prepare(caxtor_queries::salePaymentChecks);
    while (payments.step()) {
        legacy::wholeCode(payments.value(0), "forma_pagamento");
        legacy::flag(payments.value(1), "pagamento_cancelado_pelo_usuario");
        byText = true;
    }
    // The last scan is needed only when the first two returned no row; here too the mere presence
    // of a row is the answer.
    if (!byText)
        byText = connection.prepare(caxtor_queries::saleIdNotInteger).step();
    sales_ = byText;
    return byText;
}

// Unlike the sale check, this query answers through the value of its first column, so a returned
// row holding 0 still means false. The result is kept, and later calls run no query.
bool ChildLinks::entriesByText(SqlConnection &connection) {
    if (!entries_) {
        SqlStatement check = connection.prepare(caxtor_queries::stockEntryIdNotInteger);
        entries_ = check.step() && check.value(0).integer != 0;
    }
    return *entries_;
}

ParticipantCursor::ParticipantCursor(SqlConnection &connection)
    : connection_(connection) {
    statement_.emplace(connection_.prepare(caxtor_queries::customers));
}

// query_ is 0 during the customers and 1 during the suppliers. The loop steps again after
// switching, so an empty customer list leads straight to the first supplier, and two empty lists
// give nullopt.
std::optional<CaxtorParticipant> ParticipantCursor::next() {
    // All customers, then all suppliers.
    while (!statement_->step()) {
        if (query_ == 1)
            return std::nullopt;
        query_ = 1;
        statement_.reset();
        statement_.emplace(connection_.prepare(caxtor_queries::suppliers));
    }
    return CaxtorParticipant::fromRow(statement_->row());
}

ProductCursor::ProductCursor(SqlConnection &connection)
    : products_(connection.prepare(caxtor_queries::productsWithoutBarcodes))
    , barcodes_(connection.prepare(caxtor_queries::productBarcodes))
    , rowidColumn_(products_.indexOf("product_rowid")) {
    // From here on barcodeRow_ is true while barcodes_ stands on a row that no product has taken
    // yet.
    barcodeRow_ = barcodes_.step();
}

std::optional<CaxtorProduct> ProductCursor::next() {
    if (!products_.step())
        return std::nullopt;
    // The barcodes come in the products' order: this product's are next in line, if any.
    const std::int64_t rowid = products_.value(rowidColumn_).integer;
    std::vector<std::string> barcodes;
    // With products 3, 5, 8 and barcode rows 3, 3, 8, product 3 takes two rows, product 5 finds 8
    // waiting and gets none, and product 8 takes it. A row whose rowid matches no product would
    // stay in front and hold back all later barcodes.
    while (barcodeRow_ && barcodes_.value(0).integer == rowid) {
        // SQLite's own text form of the value, as GROUP_CONCAT would join it.
        legacy::appendBarcodes(barcodes, barcodes_.sqliteText(1));
        barcodeRow_ = barcodes_.step();
    }
    return CaxtorProduct::fromRow(products_.row(), std::move(barcodes));
}

// All three statements are moved to their first row here. The sales statement also runs one row
// ahead, which lets next() see whether the following row repeats the same sale.
SaleCursor::SaleCursor(SqlConnection &connection, bool childrenByText)
    : sales_(connection.prepare(caxtor_queries::sales))
    , items_(connection.prepare(childrenByText ? caxtor_queries::saleItemsByText
                                               : caxtor_queries::saleItems))
    , payments_(connection.prepare(childrenByText ? caxtor_queries::salePaymentsByText
                                                  : caxtor_queries::salePayments))
    , rowidColumn_(sales_.indexOf("sale_rowid")) {
    saleRow_ = sales_.step();
    itemRow_ = items_.step();
    paymentRow_ = payments_.step();
}

// The temporary ChildLinks runs its scans for this cursor alone; pass the answer to the other
// constructor when it is already known.
SaleCursor::SaleCursor(SqlConnection &connection)
    : SaleCursor(connection, ChildLinks().salesByText(connection)) {}

std::optional<CaxtorSale> SaleCursor::next() {
    if (!saleRow_)
        return std::nullopt;
    // Copied out because sales_ moves to the next row before the rowid is compared again.
    const std::int64_t rowid = sales_.value(rowidColumn_).integer;
    std::vector<CaxtorSaleItem> items;
    std::vector<CaxtorSalePayment> payments;
    // The child statements have already passed this sale's rows, so a repeated row can get its
    // lists only from the copies kept by the previous call.
    if (repeatedRowid_ == rowid) {
        items = std::move(repeatedItems_);
        payments = std::move(repeatedPayments_);
    } else {
        // The children come in the sales' order: this sale's are next in line, if any.
        while (itemRow_ && items_.value(0).integer == rowid) {
            items.push_back(CaxtorSaleItem::fromRow(items_.row()));
            itemRow_ = items_.step();
        }
        while (paymentRow_ && payments_.value(0).integer == rowid) {
            payments.push_back(CaxtorSalePayment::fromRow(payments_.row()));
            paymentRow_ = payments_.step();
        }
    }
    // The record must be built before sales_ steps on, since it reads the current row.
    CaxtorSale sale = CaxtorSale::fromRow(sales_.row(), std::move(items), std::move(payments));
    saleRow_ = sales_.step();
    // For sale rows 7, 7, 9 the first call returns 7 and keeps copies of its lists, the second
    // takes those copies and sees 9 ahead, and the third reads the children of 9. A third row 7
    // would be served by copying the lists again.
    repeatedRowid_.reset();
    if (saleRow_ && sales_.value(rowidColumn_).integer == rowid) {
        repeatedRowid_ = rowid;
        repeatedItems_ = sale.items;
        repeatedPayments_ = sale.payments;
    }
    return sale;
}

StockEntryCursor::StockEntryCursor(SqlConnection &connection, bool itemsByText)
    : entries_(connection.prepare(caxtor_queries::stockEntries))
    , items_(connection.prepare(itemsByText ? caxtor_queries::stockEntryItemsByText
                                            : caxtor_queries::stockEntryItems))
    , entryRowidColumn_(entries_.indexOf("entry_rowid"))
    , invoiceRowidColumn_(entries_.indexOf("invoice_rowid")) {
    itemRow_ = items_.step();
}

StockEntryCursor::StockEntryCursor(SqlConnection &connection)
    : StockEntryCursor(connection, ChildLinks().entriesByText(connection)) {}

// Items are matched on the pair of entry and invoice, so an entry joined to two invoices gets the
// items of each pair separately. Entries left without items are skipped inside the loop, because a
// nullopt would tell readAll that the list has ended.
std::optional<CaxtorStockEntry> StockEntryCursor::next() {
    while (entries_.step()) {
        const SqlValue entry = entries_.value(entryRowidColumn_);
        const SqlValue invoice = entries_.value(invoiceRowidColumn_);
        std::vector<CaxtorStockEntryItem> items;
        while (itemRow_ && sameKey(items_.value(0), entry) && sameKey(items_.value(1), invoice)) {
            items.push_back(CaxtorStockEntryItem::fromRow(items_.row()));
            itemRow_ = items_.step();
        }
        // An entry without live items is not read.
        if (!items.empty())
            return CaxtorStockEntry::fromRow(entries_.row(), std::move(items));
    }
    return std::nullopt;
}

StockAdjustmentCursor::StockAdjustmentCursor(SqlConnection &connection)
    : statement_(connection.prepare(caxtor_queries::stockAdjustments)) {}

std::optional<CaxtorStockAdjustment> StockAdjustmentCursor::next() {
    if (!statement_.step())
        return std::nullopt;
    return CaxtorStockAdjustment::fromRow(statement_.row());
}

PhotoCursor::PhotoCursor(SqlConnection &connection)
    : statement_(connection.prepare(caxtor_queries::photos)) {}

// Skips unusable photos within the loop, since nullopt is reserved for the end of the list.
std::optional<CaxtorPhoto> PhotoCursor::next() {
    while (statement_.step()) {
        CaxtorPhoto photo = CaxtorPhoto::fromRow(statement_.row());
        // A photo stored as text or as an empty blob has nothing to send.
        if (!photo.blob_base64.empty())
            return photo;
    }
    return std::nullopt;
}
