#pragma once

#include <optional>
#include <string>
#include <unordered_map>

class ChildLinks;
class SqlConnection;

// The movements that the import sends, summed per product (legacy id text): entered
// quantities and loose adjustments add, items of sales that are not cancelled (nor cancelled
// themselves) remove. What is left of a product's stock_quantity is its opening stock.
class CaxtorStockBalance {
public:
    // Reads entries, adjustments and sale items in the order of their lists, with the records'
    // value rules; fails like those lists on text in a numeric column.
    static CaxtorStockBalance read(SqlConnection &connection, ChildLinks &links);

    void add(const std::string &productId, double quantity) { m_balance[productId] += quantity; }
    double of(const std::string &productId) const;
    // stock - balance rounded to 4 decimals; nothing when its absolute value is 0.0001 or less.
    std::optional<double> openingQuantity(const std::string &productId, double stock) const;

private:
    std::unordered_map<std::string, double> m_balance;
};

// Formatted with exactly four decimals and read back: 3.14159 gives 3.1416, 2.5 gives 2.5.
double roundedTo4Decimals(double value);
// The initial stock sends products whose stock's absolute value is above 0.0001.
bool hasInitialStock(double stock);
