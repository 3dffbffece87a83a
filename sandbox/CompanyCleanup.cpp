#include "CompanyCleanup.h"

#include "BatchRegistry.h"
#include "CaxtorStore.h"
#include "NfeStore.h"
#include "RetaguardaStore.h"
#include "SpreadsheetStore.h"

namespace sandbox {
namespace {

// Every family whose data a cleanup erases, by the source type it registers its batches with.
constexpr CompanyDataFamily families[] = {
    {"caxtor", &caxtorBatchDataCounts, &eraseCaxtorBatchData},
    {spreadsheetSourceType, &spreadsheetBatchDataCounts, &eraseSpreadsheetBatchData},
    {retaguardaSourceType, &retaguardaBatchDataCounts, &eraseRetaguardaBatchData},
    {nfeSourceType, &nfeBatchDataCounts, &eraseNfeBatchData},
};

// Returns null for a source type without a row in families; both callers then leave the batch out.
const CompanyDataFamily *familyOf(const RegisteredBatch &batch) {
    for (const auto &family : families) {
        if (batch.sourceType == family.sourceType)
            return &family;
    }
    return nullptr;
}

} // namespace

CompanyDataCounts &CompanyDataCounts::operator+=(const CompanyDataCounts &other) {
    sales += other.sales;
    saleItems += other.saleItems;
    salePayments += other.salePayments;
    stockMovements += other.stockMovements;
    products += other.products;
    return *this;
}

std::string cleanupPhrase(std::int64_t companyId, const std::string &document) {
    // Company 7 with document 123 gives "LIMPAR EMPRESA 7 123".
    return "LIMPAR EMPRESA " + std::to_string(companyId) + " " + document;
}

CompanyDataCounts companyDataCounts(SQLite::Database &db, std::int64_t companyId,
                                    std::int64_t userId) {
    CompanyDataCounts total;
    for (const auto &batch : companyBatches(db, companyId, userId)) {
        if (const auto *family = familyOf(batch))
            total += family->count(db, batch.sourceBatchId);
    }
    return total;
}

CompanyDataCounts cleanupCompanyData(SQLite::Database &db, std::int64_t companyId,
                                     std::int64_t userId) {
    CompanyDataCounts total;
    for (const auto &batch : companyBatches(db, companyId, userId)) {
        const auto *family = familyOf(batch);
        // A batch already rolled back keeps the count of its own cleanup.
        if (!family || batch.status == batchRolledBack)
            continue;
        total += family->count(db, batch.sourceBatchId);
        markBatchRolledBack(db, batch.id, family->erase(db, batch.sourceBatchId));
    }
    return total;
}

} // namespace sandbox
