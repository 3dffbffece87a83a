#pragma once

#include "CompanyCleanup.h"
#include "SandboxStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Storage of the contador-nfe/ endpoints. The accountant's NF-e table (notes and their items,
// keyed by the issuer's document) is seeded once; an import copies the issuer's products and
// participants that no earlier batch of the company brought into a new batch, and a rollback
// removes exactly that batch's rows. All SQL of the family lives in NfeStore.cpp and
// NfeSeed.cpp and goes through SandboxStore::withDatabase.
namespace sandbox {

// One main tax combination of an issuer's items and how many distinct products carry it.
struct NfeTaxProfile {
    std::string cfop;
    std::string csosn;
    std::string icmsRate;
    std::string pisCode;
    std::string cofinsCode;
    std::int64_t products = 0;
};

struct NfeScan {
    std::int64_t products = 0;
    std::int64_t participants = 0;
    std::int64_t existingProducts = 0; // already brought by a batch of the company
    std::int64_t existingParticipants = 0;
    std::vector<NfeTaxProfile> taxProfiles; // most products first
};

// An imported batch is "imported" until it is finalized (kept for good) or rolled back
// (its rows removed); neither can change afterwards, except by a cleanup of the company.
// In the batch registry (source type nfeSourceType) an imported or finalized batch is
// "completed", since the import brings every row at once, and a rolled back one "rolled_back".
enum class NfeBatchStatus { imported, finalized, rolledBack };

inline constexpr const char *nfeSourceType = "nfe";

struct NfeImportRequest {
    std::string companyDocument; // as typed; punctuation does not matter
    bool products = false;
    bool participants = false;
};

struct NfeImportResult {
    enum class Outcome {
        created,
        unknownIssuer,
        nothingNew,
        deploymentFinalized
    } outcome = Outcome::created;
    std::int64_t batchId = 0;
    std::int64_t products = 0;
    std::int64_t participants = 0;
};

struct NfeBatch {
    std::int64_t id = 0;
    std::string companyDocument;
    std::string companyName;
    NfeBatchStatus status = NfeBatchStatus::imported;
    std::int64_t products = 0; // rows the batch holds now
    std::int64_t participants = 0;
};

// What a finalize or rollback found, before it changed anything.
enum class NfeBatchChange {
    done,
    missing,
    alreadyFinalized,
    alreadyRolledBack,
    deploymentFinalized // the company's deployment was finalized
};

// Creates the tables and seeds the NF-e table when it is empty.
void createNfeTables(SandboxStore &store);

// nullopt when the issuer has no NF-e in the table.
std::optional<NfeScan> scanNfe(SandboxStore &store, const std::string &companyDocument);
NfeImportResult importNfe(SandboxStore &store, std::int64_t userId,
                          const NfeImportRequest &request);
// Both act on userId's batches only: another user's batch is missing.
NfeBatchChange finalizeNfeBatch(SandboxStore &store, std::int64_t userId, std::int64_t batchId);
// Removes the batch's products and participants; the batch stays, marked rolled back.
NfeBatchChange rollbackNfeBatch(SandboxStore &store, std::int64_t userId, std::int64_t batchId);

std::optional<NfeBatch> nfeBatch(SandboxStore &store, std::int64_t batchId);

// The company cleanup's part of the family (CompanyCleanup.cpp), inside its transaction: the
// products a batch holds, and their erasure with its participants, finalized or not, so that a
// new import of the company brings them again. eraseNfeBatchData returns the rows erased.
CompanyDataCounts nfeBatchDataCounts(SQLite::Database &db, std::int64_t batchId);
std::int64_t eraseNfeBatchData(SQLite::Database &db, std::int64_t batchId);

// The issuers seeded for demonstrations and tests. The first is the company of the demo CAXTOR
// base that scripts/run writes (pos-bench-generate --scale 0.01), so both imports meet in one
// company. The bakery is a company of its own, none of the back-office demo's.
inline constexpr const char *nfeDemoIssuerDocument = "19.816.041/0001-88";
inline constexpr const char *nfeSmallIssuerDocument = "32.456.487/0001-08";

} // namespace sandbox
