#include "ImportQueries.h"

#include "core/JsonTextWriter.h"
#include "pos_import/CaxtorQueries.h"

namespace ImportQueries {

std::string photosLimit() {
    return ".parameter set ?1 " + std::to_string(JsonTextWriter::kMaxBodyBytes);
}

std::vector<QueryGroup> inImportOrder() {
    namespace q = caxtor_queries;
    QueryGroup preview{"preview + start", {q::company}};
    for (const auto &table : q::countedTables)
        preview.queries.push_back(q::countSql(table.table));
    // Products, entries and sales are each read by a cursor walking two or three queries.
    return {
        preview,
        {"participants", {q::participantsCount, q::customers, q::suppliers}},
        {"catalogs", {q::categories, q::subcategories}},
        {"products",
         {q::productsCount, q::productOrderTable, q::productOrder, q::productsInOrder,
          q::productBarcodesInOrder}},
        // The checks of the children (their numeric columns, whether ids are all integers)
        // run once per run, in the first stage that reads the children.
        {"opening stock",
         {q::stockEntryIdNotInteger, q::stockEntries, q::stockEntryItems, q::stockAdjustments,
          q::saleItemChecks, q::salePaymentChecks, q::saleIdNotInteger, q::saleInvoiceNotNumeric,
          q::saleItemQuantities, q::productStock, q::productsInOrder, q::productBarcodesInOrder}},
        {"stock entries", {q::stockEntriesCount, q::stockEntries, q::stockEntryItems}},
        {"stock adjustments", {q::stockAdjustmentsCount, q::stockAdjustments}},
        {"sales", {q::salesCount, q::sales, q::saleItems, q::salePayments}},
        // The import's form: a blob larger than a whole body is left unread.
        {"photos", {q::photosCount, photosLimit(), q::photosWithin}},
    };
}

} // namespace ImportQueries
