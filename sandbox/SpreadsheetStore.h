#pragma once

#include "CompanyCleanup.h"
#include "SandboxStore.h"
#include "SpreadsheetRules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Storage of the spreadsheet/ endpoints: one batch per import with its rows as they arrived,
// and the categories each import created for its company. All SQL of the family lives in
// SpreadsheetStore.cpp and goes through SandboxStore::withDatabase. Every batch is also in the
// shared registry (BatchRegistry.h) as source type "planilha": created "completed" by
// createSpreadsheetBatch, "rolled_back" by revertSpreadsheetBatch or a company cleanup.
namespace sandbox {

// A checked import request.
struct SpreadsheetImport {
    std::string companyDocument;
    std::string type;                             // "products" or "customers"
    const nlohmann::ordered_json *rows = nullptr; // an array of objects
    std::vector<SpreadsheetCategory> newCategories;
};

struct SpreadsheetBatch {
    std::int64_t id = 0;
    std::string companyDocument;
    std::string type;
    std::int64_t rowCount = 0;
    bool reverted = false;
};

// The import's sourceType in the registry.
inline constexpr const char *spreadsheetSourceType = "planilha";

enum class SpreadsheetRevert { reverted, missing, alreadyReverted, finalized };

void createSpreadsheetTables(SandboxStore &store);

// The categories (and subcategories) that imports have created for the company.
SpreadsheetCategoryKeys spreadsheetCategoryKeys(SandboxStore &store,
                                                const std::string &companyDocument);

// Creates the batch with its rows and the categories not yet known, in one transaction, and
// registers it; nullopt (nothing created) when the company's deployment was finalized.
std::optional<std::int64_t> createSpreadsheetBatch(SandboxStore &store, std::int64_t userId,
                                                   const SpreadsheetImport &import);

// Removes the batch's rows and the categories it created and marks it reverted; only a
// batch of userId counts, and none of a company whose deployment was finalized.
SpreadsheetRevert revertSpreadsheetBatch(SandboxStore &store, std::int64_t userId,
                                         std::int64_t batchId);

// The family's part in a company cleanup (CompanyCleanup.h): a products batch counts its rows
// as products; erasing does what a rollback does, inside the cleanup's transaction.
CompanyDataCounts spreadsheetBatchDataCounts(SQLite::Database &db, std::int64_t batchId);
std::int64_t eraseSpreadsheetBatchData(SQLite::Database &db, std::int64_t batchId);

// For tests, once the server has started.
std::optional<SpreadsheetBatch> spreadsheetBatch(SandboxStore &store, std::int64_t batchId);
// The rows kept for the batch, as JSON texts in arrival order.
std::vector<std::string> spreadsheetRows(SandboxStore &store, std::int64_t batchId);

} // namespace sandbox
