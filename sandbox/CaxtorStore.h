#pragma once

#include "CompanyCleanup.h"
#include "SandboxStore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Storage of the caxtor/ endpoints: companies by document, one batch per run, the records of a
// batch (a record sent again unchanged once, as it last arrived), and the two tax groups of each
// company. All SQL
// of the family lives in CaxtorStore.cpp and goes through SandboxStore::withDatabase.
namespace sandbox {

// A checked caxtor/start request.
struct CaxtorStart {
    std::string sourceFile;
    std::string sourceHash;
    std::string importProfile; // "with_movements" or "without_movements"
    bool importStockQuantity = false;
    std::string document; // identifies the company
    std::string legacyId;
    std::string legalName;
    std::string tradeName;
    std::string companyJson; // the company object as received
    std::string countsJson;
};

struct CaxtorStartResult {
    std::int64_t batchId = 0;
    bool companyCreated = false; // the caller's first batch of the company
    bool duplicate = false;      // batchId is then the open batch of the same source
    bool refused = false;        // the company's deployment was finalized: nothing was created
};

struct CaxtorBatch {
    std::int64_t id = 0;
    std::int64_t companyId = 0;
    std::string companyDocument;
    std::string sourceFile;
    std::string sourceHash;
    std::string importProfile;
    bool importStockQuantity = false;
    bool completed = false;
};

// What a request naming a batch found, before it changed anything; finalized: the batch is
// open but its company's deployment was finalized.
enum class CaxtorBatchState { open, missing, completed, finalized };

// One list of a request, stored under kind (see CaxtorEndpoints.cpp for the kinds).
struct CaxtorRecordList {
    std::string_view kind;
    const nlohmann::ordered_json *records; // an array of objects
};

// The two tax groups every imported company gets.
inline constexpr const char *caxtorTaxGroupNames[] = {"Simples tributado",
                                                      "Substituicao tributaria"};

void createCaxtorTables(SandboxStore &store);

// Creates or links the company by document, then answers the caller's open batch of the same
// source (a non-empty hash) or opens a new one, registered in the batch registry. Refuses a
// company whose deployment was finalized.
CaxtorStartResult startCaxtorBatch(SandboxStore &store, std::int64_t userId,
                                   const CaxtorStart &start);

// Each of these acts only on an open batch of userId, in one transaction.
CaxtorBatchState storeCaxtorRecords(SandboxStore &store, std::int64_t userId, std::int64_t batchId,
                                    const std::vector<CaxtorRecordList> &lists);
CaxtorBatchState createCaxtorTaxGroups(SandboxStore &store, std::int64_t userId,
                                       std::int64_t batchId);
CaxtorBatchState completeCaxtorBatch(SandboxStore &store, std::int64_t userId,
                                     std::int64_t batchId);

// The company cleanup's part of the family (CompanyCleanup.cpp), inside its transaction: what
// a batch brought, and its erasure (records, and the company's tax groups once no other batch of
// the company is left that is not rolled back; an open batch is closed). eraseCaxtorBatchData
// returns the records erased.
CompanyDataCounts caxtorBatchDataCounts(SQLite::Database &db, std::int64_t batchId);
std::int64_t eraseCaxtorBatchData(SQLite::Database &db, std::int64_t batchId);

// For tests, once the server has started: what arrived, in arrival order, a record sent again
// unchanged in the same batch once, where it last arrived; the count is of those records.
std::vector<std::string> caxtorRecords(SandboxStore &store, std::int64_t batchId,
                                       std::string_view kind);
std::int64_t caxtorRecordCount(SandboxStore &store, std::int64_t batchId, std::string_view kind);
std::optional<CaxtorBatch> caxtorBatch(SandboxStore &store, std::int64_t batchId);
std::vector<std::string> caxtorTaxGroups(SandboxStore &store, std::int64_t companyId);

} // namespace sandbox
