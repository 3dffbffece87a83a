#include "ImportQueries.h"

#include "pos_import/CaxtorQueries.h"

namespace ImportQueries {

std::vector<std::string> inImportOrder() {
    namespace q = caxtor_queries;
    std::vector<std::string> queries{q::company};
    for (const auto &table : q::countedTables)
        queries.push_back(q::countSql(table.table));
    // Products as the reader runs them: the barcodes come from their own query, which stays
    // linear when prod_cod_barras has no index on id_produto.
    for (const char *sql :
         {q::customers, q::suppliers, q::categories, q::subcategories, q::productsWithoutBarcodes,
          q::productBarcodes, q::stockEntries, q::stockEntryItems, q::stockAdjustments,
          q::salesCount, q::sales, q::saleItems, q::salePayments, q::photos})
        queries.emplace_back(sql);
    return queries;
}

} // namespace ImportQueries
