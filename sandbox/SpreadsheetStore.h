#pragma once

#include "SandboxStore.h"
#include "SpreadsheetRules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Storage of the spreadsheet/ endpoints: one batch per import with its rows as they arrived,
// and the categories each import created for its company. All SQL of the family lives in
// SpreadsheetStore.cpp and goes through SandboxStore::withDatabase. A batch is created and
// changes its status in one function each, so a registry of all batches can follow both.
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

enum class SpreadsheetRevert { reverted, missing, alreadyReverted };

void createSpreadsheetTables(SandboxStore &store);

// The categories (and subcategories) that imports have created for the company.
SpreadsheetCategoryKeys spreadsheetCategoryKeys(SandboxStore &store,
                                                const std::string &companyDocument);

// Creates the batch with its rows and the categories not yet known, in one transaction.
std::int64_t createSpreadsheetBatch(SandboxStore &store, std::int64_t userId,
                                    const SpreadsheetImport &import);

// Removes the batch's rows and the categories it created and marks it reverted; only a
// batch of userId counts.
SpreadsheetRevert revertSpreadsheetBatch(SandboxStore &store, std::int64_t userId,
                                         std::int64_t batchId);

// For tests, once the server has started.
std::optional<SpreadsheetBatch> spreadsheetBatch(SandboxStore &store, std::int64_t batchId);
// The rows kept for the batch, as JSON texts in arrival order.
std::vector<std::string> spreadsheetRows(SandboxStore &store, std::int64_t batchId);

} // namespace sandbox
