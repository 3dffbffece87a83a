#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <string>

// The cleanup of a company under deployment: what its imports brought, counted and erased
// family by family, while the company itself stays for a new import.
namespace sandbox {

// What a cleanup erases, by the keys of the preview's `counts`.
struct CompanyDataCounts {
    std::int64_t sales = 0;
    std::int64_t saleItems = 0;
    std::int64_t salePayments = 0;
    std::int64_t stockMovements = 0;
    std::int64_t products = 0;

    CompanyDataCounts &operator+=(const CompanyDataCounts &other);
};

// One family's part in a cleanup, called for each of the company's batches that the family
// registered (BatchRegistry.h), inside the cleanup's transaction. A family that registers
// batches adds a row to the table in CompanyCleanup.cpp.
struct CompanyDataFamily {
    const char *sourceType;
    CompanyDataCounts (*count)(SQLite::Database &db, std::int64_t sourceBatchId);
    // Erases what the batch brought; returns how many records that was.
    std::int64_t (*erase)(SQLite::Database &db, std::int64_t sourceBatchId);
};

// The phrase that company-cleanup/run expects for this company.
std::string cleanupPhrase(std::int64_t companyId, const std::string &document);

// What a cleanup of the company by userId would erase now: what userId's batches brought.
CompanyDataCounts companyDataCounts(SQLite::Database &db, std::int64_t companyId,
                                    std::int64_t userId);
// Erases it and marks those batches rolled back; returns what was erased.
CompanyDataCounts cleanupCompanyData(SQLite::Database &db, std::int64_t companyId,
                                     std::int64_t userId);

} // namespace sandbox
