#pragma once

#include "pos_import/CaxtorParticipant.h"
#include "pos_import/CaxtorPhoto.h"
#include "pos_import/CaxtorProduct.h"
#include "pos_import/CaxtorSale.h"
#include "pos_import/CaxtorStockAdjustment.h"
#include "pos_import/CaxtorStockEntry.h"
#include "pos_import/SqlStatement.h"

#include <cstdint>
#include <optional>
#include <vector>

class SqlConnection;

// Each cursor reads one record kind, one record at a time, in the order of its list reader,
// on a connection that the caller keeps open. Kinds read by several queries (products,
// sales, entries) need the caller's connection inside one read transaction, so that the
// queries see the same rows. The list readers and the import's slices both read through
// these, so a record is built in exactly one way.

// How children (sale items and payments, entry items) find their parent: by SQL equality of
// the ids, or by their text form when some id is not an integer (see CaxtorQueries.h). Each
// answer takes a scan of the tables involved; an import run keeps one read transaction, so
// it asks once and passes the answers to every cursor and pass of the run.
class ChildLinks {
public:
    // Also fails like the sales list when a live item or payment of a sale that is not read
    // holds text in a numeric column; the sales that are read are checked as they are read.
    bool salesByText(SqlConnection &connection);
    bool entriesByText(SqlConnection &connection);

private:
    std::optional<bool> sales_;
    std::optional<bool> entries_;
};

class ParticipantCursor {
public:
    explicit ParticipantCursor(SqlConnection &connection);
    std::optional<CaxtorParticipant> next();

private:
    SqlConnection &connection_;
    std::optional<SqlStatement> statement_;
    int query_ = 0;
};

class ProductCursor {
public:
    explicit ProductCursor(SqlConnection &connection);
    std::optional<CaxtorProduct> next();

private:
    SqlStatement products_;
    SqlStatement barcodes_;
    int rowidColumn_ = -1;
    bool barcodeRow_ = false;
};

// Sales with their items and payments, which come from two more queries in the sales' order.
class SaleCursor {
public:
    // childrenByText: ChildLinks::salesByText of this connection.
    SaleCursor(SqlConnection &connection, bool childrenByText);
    explicit SaleCursor(SqlConnection &connection);
    std::optional<CaxtorSale> next();

private:
    SqlStatement sales_;
    SqlStatement items_;
    SqlStatement payments_;
    int rowidColumn_ = -1;
    bool saleRow_ = false;
    bool itemRow_ = false;
    bool paymentRow_ = false;
    // A sale row repeated by the invoice join gets the lists of the row before it.
    std::optional<std::int64_t> repeatedRowid_;
    std::vector<CaxtorSaleItem> repeatedItems_;
    std::vector<CaxtorSalePayment> repeatedPayments_;
};

// Entries that have live items, with them.
class StockEntryCursor {
public:
    // itemsByText: ChildLinks::entriesByText of this connection.
    StockEntryCursor(SqlConnection &connection, bool itemsByText);
    explicit StockEntryCursor(SqlConnection &connection);
    std::optional<CaxtorStockEntry> next();

private:
    SqlStatement entries_;
    SqlStatement items_;
    int entryRowidColumn_ = -1;
    int invoiceRowidColumn_ = -1;
    bool itemRow_ = false;
};

class StockAdjustmentCursor {
public:
    explicit StockAdjustmentCursor(SqlConnection &connection);
    std::optional<CaxtorStockAdjustment> next();

private:
    SqlStatement statement_;
};

// Photos with bytes to send; others are passed over.
class PhotoCursor {
public:
    explicit PhotoCursor(SqlConnection &connection);
    std::optional<CaxtorPhoto> next();

private:
    SqlStatement statement_;
};

// The whole list of a cursor.
template <class Cursor> auto readAll(Cursor &&cursor) {
    std::vector<typename decltype(cursor.next())::value_type> records;
    while (auto record = cursor.next())
        records.push_back(std::move(*record));
    return records;
}
