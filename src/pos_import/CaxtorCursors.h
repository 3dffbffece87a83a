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
    std::optional<bool> m_sales;
    std::optional<bool> m_entries;
};

class ParticipantCursor {
public:
    explicit ParticipantCursor(SqlConnection &connection);
    std::optional<CaxtorParticipant> next();

private:
    SqlConnection &m_connection;
    std::optional<SqlStatement> m_statement;
    int m_query = 0;
};

// Products in the order of the products query. The first cursor of a connection sorts the
// products' keys into a table of the connection's own, which later cursors walk again.
class ProductCursor {
public:
    explicit ProductCursor(SqlConnection &connection);
    // The sort alone, for a reading that wants it done (and its failure known) early.
    static void sortOnce(SqlConnection &connection);
    std::optional<CaxtorProduct> next();

private:
    SqlStatement m_products;
    SqlStatement m_barcodes;
    int m_rowidColumn = -1;
    bool m_barcodeRow = false;
};

// Sales with their items and payments, which come from two more queries in the sales' order.
class SaleCursor {
public:
    // childrenByText: ChildLinks::salesByText of this connection.
    SaleCursor(SqlConnection &connection, bool childrenByText);
    explicit SaleCursor(SqlConnection &connection);
    std::optional<CaxtorSale> next();

private:
    SqlStatement m_sales;
    SqlStatement m_items;
    SqlStatement m_payments;
    int m_rowidColumn = -1;
    bool m_saleRow = false;
    bool m_itemRow = false;
    bool m_paymentRow = false;
    // A sale row repeated by the invoice join gets the lists of the row before it.
    std::optional<std::int64_t> m_repeatedRowid;
    std::vector<CaxtorSaleItem> m_repeatedItems;
    std::vector<CaxtorSalePayment> m_repeatedPayments;
};

// Entries that have live items, with them.
class StockEntryCursor {
public:
    // itemsByText: ChildLinks::entriesByText of this connection.
    StockEntryCursor(SqlConnection &connection, bool itemsByText);
    explicit StockEntryCursor(SqlConnection &connection);
    std::optional<CaxtorStockEntry> next();

private:
    SqlStatement m_entries;
    SqlStatement m_items;
    int m_entryRowidColumn = -1;
    int m_invoiceRowidColumn = -1;
    bool m_itemRow = false;
};

class StockAdjustmentCursor {
public:
    explicit StockAdjustmentCursor(SqlConnection &connection);
    std::optional<CaxtorStockAdjustment> next();

private:
    SqlStatement m_statement;
};

// Photos with bytes to send; others are passed over.
class PhotoCursor {
public:
    explicit PhotoCursor(SqlConnection &connection);
    std::optional<CaxtorPhoto> next();

private:
    SqlStatement m_statement;
};

// The whole list of a cursor.
template <class Cursor> auto readAll(Cursor &&cursor) {
    std::vector<typename decltype(cursor.next())::value_type> records;
    while (auto record = cursor.next())
        records.push_back(std::move(*record));
    return records;
}
