#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The registry every import family shares: the companies under deployment and one row per
// import batch of any kind, which the batch list, company-finalize and company-cleanup read.
// A family keeps its own tables and calls these functions inside its own
// SandboxStore::withDatabase (and transaction), so its rows and the registry change together.
namespace sandbox {

// import_session_status of a company.
inline constexpr const char *deploymentOpen = "implantacao";
inline constexpr const char *deploymentFinalized = "finalizada";

// status of a batch: running until the family completes it (or it fails); rolled_back after a
// cleanup of its company, which also sets rollback_status "completed".
inline constexpr const char *batchRunning = "running";
inline constexpr const char *batchCompleted = "completed";
inline constexpr const char *batchFailed = "failed";
inline constexpr const char *batchRolledBack = "rolled_back";

// What a family answers (422) to an import for a company whose deployment was finalized.
inline constexpr const char *deploymentFinalizedMessage =
    "A implantacao desta empresa ja foi finalizada. Novas importacoes nao sao permitidas.";
// What a finalize, cleanup or revert of such a company's data gets (422).
inline constexpr const char *deploymentLockedMessage =
    "A implantacao desta empresa ja foi finalizada.";

// A company is known by its document with punctuation dropped:
// "12.345.678/0001-90" and "12345678000190" name the same company.
std::string documentKey(std::string_view document);

struct NewBatch {
    std::string sourceType; // the family: "caxtor", "retaguarda", "nfe", "planilha", ...
    // The family's own batch number, shown as "lote #<id>". Families number their batches
    // independently: a row is known by (sourceType, sourceBatchId).
    std::int64_t sourceBatchId = 0;
    std::string companyDocument;
    std::string companyName;
    std::string mode; // the family's kind of import (profile, spreadsheet kind, ...)
    std::string status = batchRunning;
    std::int64_t userId = 0; // who imported it: only that user sees the batch and its company
};

struct DeploymentCompany {
    std::int64_t id = 0;
    std::string document; // as first received
    std::string name;
    std::string sessionStatus; // deploymentOpen or deploymentFinalized
    std::int64_t openedBy = 0; // the user whose batch first named the document
};

struct RegisteredBatch {
    std::int64_t id = 0; // the registry's row
    std::string sourceType;
    std::int64_t sourceBatchId = 0;
    std::int64_t companyId = 0;
    std::string mode;
    std::string status;
    std::string rollbackStatus; // "" or "completed"
    std::string createdAt;      // local time, "YYYY-MM-DD HH:MM:SS"
    std::optional<std::int64_t> mappedItems;
    std::optional<std::int64_t> rollbackItems;
};

// Idempotent; every family that registers batches calls it when it creates its own tables.
// A registry from before batches knew their user gives every batch to the demo user, the only
// user there was.
void createBatchRegistryTables(SQLite::Database &db);

// True when the company with this document exists and its deployment was finalized. A family
// checks this before it creates anything for a new import and then refuses with
// deploymentFinalizedMessage.
bool deploymentFinalizedFor(SQLite::Database &db, std::string_view document);
bool companyDeploymentFinalized(SQLite::Database &db, std::int64_t companyId);
// Whether userId registered a batch of the company with this document before.
bool documentImportedBy(SQLite::Database &db, std::string_view document, std::int64_t userId);

// Why userId may not end the company's deployment, or nullopt when they may: only the user who
// opened it may, whatever that user's batches became (a cleaned-up trial may be closed too).
std::optional<std::string> finalizeRefusal(const DeploymentCompany &company, std::int64_t userId);

// Records a new batch, creating its company under deployment when the document is new (an
// empty stored name is filled in). Returns the company's id. Throws std::logic_error for a
// finalized company: the family must have refused the import before.
std::int64_t registerBatch(SQLite::Database &db, const NewBatch &batch);

// The batch's new status; mappedItems, when given, is how many records it brought.
void setBatchStatus(SQLite::Database &db, std::string_view sourceType, std::int64_t sourceBatchId,
                    std::string_view status,
                    std::optional<std::int64_t> mappedItems = std::nullopt);
// A family's own revert of one batch: rolled back as a cleanup leaves it, with the records it
// removed.
void setBatchRolledBack(SQLite::Database &db, std::string_view sourceType,
                        std::int64_t sourceBatchId, std::int64_t rollbackItems);

std::optional<DeploymentCompany> deploymentCompany(SQLite::Database &db, std::int64_t companyId);
void finalizeDeployment(SQLite::Database &db, std::int64_t companyId);

// The company's batches in registration order; only userId's when given.
std::vector<RegisteredBatch> companyBatches(SQLite::Database &db, std::int64_t companyId,
                                            std::optional<std::int64_t> userId = std::nullopt);
// A company is the user's when the user imported at least one of its batches. Several users may
// import the same company (one document); each then sees and cleans up only their own batches.
bool companyImportedBy(SQLite::Database &db, std::int64_t companyId, std::int64_t userId);
// The newest of userId's batches of every company, newest first.
std::vector<RegisteredBatch> lastBatchPerCompany(SQLite::Database &db, std::int64_t userId);
void markBatchRolledBack(SQLite::Database &db, std::int64_t registryId, std::int64_t rollbackItems);

} // namespace sandbox
