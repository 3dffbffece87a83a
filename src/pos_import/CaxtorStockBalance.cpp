/*
 * Sums stock movements per product and works out from them how much stock a product had before any
 * movement. The read function streams entries, adjustments and sale items one record at a time
 * into a map, and openingQuantity later subtracts that sum from the current stock.
 */
#include "pos_import/CaxtorStockBalance.h"

#include "pos_import/CaxtorCursors.h"
#include "pos_import/CaxtorQueries.h"
#include "pos_import/LegacyValues.h"
#include "pos_import/SqlConnection.h"

#include <charconv>
#include <cmath>

namespace {

constexpr double threshold = 0.0001;

} // namespace

CaxtorStockBalance CaxtorStockBalance::read(SqlConnection &connection, ChildLinks &links) {
    CaxtorStockBalance balance;
    StockEntryCursor entries(connection, links.entriesByText(connection));
    while (const auto entry = entries.next())
        for (const CaxtorStockEntryItem &item : entry->items)
            balance.add(item.product_legacy_id, item.quantity);
    StockAdjustmentCursor adjustments(connection);
    while (const auto adjustment = adjustments.next())
        balance.add(adjustment->product_legacy_id, adjustment->quantity);

    // Sales carry invoices with large XML that the balance does not need: their items are read
    // by a query of their own, and the rows the sales list would reject fail here as well.
    const bool itemsByText = links.salesByText(connection);
    {
        // The flag is decoded only for the failure it raises; its result is dropped.
        SqlStatement invoice = connection.prepare(caxtor_queries::saleInvoiceNotNumeric);
        if (invoice.step())
            legacy::flag(invoice.value(0), "is_ambiente_producao");
    }
    SqlStatement items = connection.prepare(itemsByText ? caxtor_queries::saleItemQuantitiesByText
                                                        : caxtor_queries::saleItemQuantities);
    while (items.step()) {
        const bool saleCancelled = legacy::flag(items.value(0), "cancelada_pelo_usuario");
        const bool itemCancelled = legacy::flag(items.value(3), "cancelado");
        if (!saleCancelled && !itemCancelled)
            balance.add(legacy::text(items.value(1)), -legacy::decimal(items.value(2)));
    }
    return balance;
}

// Uses find rather than the index operator, so asking for a product without movements gives 0 and
// adds no entry.
double CaxtorStockBalance::of(const std::string &productId) const {
    const auto found = m_balance.find(productId);
    return found == m_balance.end() ? 0.0 : found->second;
}

std::optional<double> CaxtorStockBalance::openingQuantity(const std::string &productId,
                                                          double stock) const {
    // With 12 entered and 5 sold the balance is 7, so a stock of 10 gives an opening of 3. The
    // threshold is tested before rounding.
    const double opening = stock - of(productId);
    if (std::fabs(opening) <= threshold)
        return std::nullopt;
    return roundedTo4Decimals(opening);
}

double roundedTo4Decimals(double value) {
    // to_chars and from_chars ignore the locale, which may write a decimal comma.
    char text[400];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

bool hasInitialStock(double stock) {
    return std::fabs(stock) > threshold;
}
