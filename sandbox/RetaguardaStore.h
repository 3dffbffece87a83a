#pragma once

#include "CompanyCleanup.h"
#include "SandboxStore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Storage of the retaguarda/ endpoints: uploads and their readings, the issuer table, batches,
// the staging rows of each batch and what processing applied. All SQL of the family lives in
// RetaguardaStore.cpp and goes through SandboxStore::withDatabase.
namespace sandbox {

using Json = nlohmann::ordered_json;

struct RetaguardaUpload {
    std::string uploadId;
    std::int64_t userId = 0;
    std::string fileName;
    std::int64_t totalSize = 0;
    std::int64_t received = 0;
    bool done = false;
    std::string sourceDir;  // the unpacked folder, once done
    std::string sourceHash; // SHA-256 of the package, once done
    std::string scanJson;   // the last reading, "" before the first scan
};

// What a batch start brings, checked.
struct RetaguardaBatchStart {
    std::int64_t userId = 0;
    std::string uploadId;
    std::string sourceDir;
    std::string sourceHash;
    std::string importProfile; // "with_movements" or "without_movements"
    bool importStockQuantity = false;
    std::string companyDocument;
    std::string companyName;
    std::string principalLegacyId;
    std::string companyResolutionJson;
};

struct RetaguardaBatch : RetaguardaBatchStart {
    std::int64_t id = 0;
    std::string status; // "running" or "completed"
    std::string stage;  // "started", "reset", "validated", "processed"
    std::string createdAt;
    // Grows at every reset and cleanup of the batch: a page that read the batch before one
    // of them writes nothing more.
    std::int64_t generation = 0;
};

// What a write of a page found, in the transaction of the write: done; changed (the batch was
// reset, cleaned up or completed since the page read it, or it is no longer running: nothing
// was written); finalized (its company's deployment was finalized: nothing was written).
enum class RetaguardaWrite { done, changed, finalized };

void createRetaguardaTables(SandboxStore &store);

// Uploads are known by their user and id: users pick their ids, so two may pick the same one.
std::optional<RetaguardaUpload> retaguardaUpload(SandboxStore &store, std::int64_t userId,
                                                 const std::string &uploadId);
// The uploads whose bytes all arrived but were never unpacked (a stop during the unpacking).
std::vector<RetaguardaUpload> interruptedRetaguardaUploads(SandboxStore &store);
// The finished upload of userId whose unpacked folder is sourceDir (compared as text).
std::optional<RetaguardaUpload> retaguardaUploadBySource(SandboxStore &store, std::int64_t userId,
                                                         const std::string &sourceDir);
void saveRetaguardaUpload(SandboxStore &store, const RetaguardaUpload &upload);
void removeRetaguardaUpload(SandboxStore &store, std::int64_t userId, const std::string &uploadId);
// Once the upload's files are gone: a finished upload stays on record (its reading serves the
// batches started from it) but no source_dir finds it; an unfinished one is forgotten, so its
// upload_id may start over. Without a user: that id's uploads of every user.
void releaseRetaguardaUpload(SQLite::Database &db, std::optional<std::int64_t> userId,
                             const std::string &uploadId);

// The issuer of a CNPJ/CPF (punctuation ignored) as the lookup answers it, if known.
std::optional<Json> retaguardaIssuer(SandboxStore &store, const std::string &document);

// The source type of the family's batches in the batch registry (BatchRegistry.h).
inline constexpr const char *retaguardaSourceType = "retaguarda";

// The only place where back-office batches are created and change status; the batch registry
// follows them (mode: the import profile; "completed" with the records applied).
// createRetaguardaBatch creates nothing and answers nullopt when the deployment of the batch's
// company was finalized.
std::optional<std::int64_t> createRetaguardaBatch(SandboxStore &store,
                                                  const RetaguardaBatchStart &start);
// Completes a processed batch with the records applied by kind as its summary, which it
// answers in `summary`.
RetaguardaWrite completeRetaguardaBatch(SandboxStore &store, const RetaguardaBatch &batch,
                                        Json &summary);

// The company cleanup's part of the family (CompanyCleanup.cpp), inside its transaction: what
// a batch applied, and its erasure (applied and staged rows; a running batch is closed first).
// eraseRetaguardaBatchData returns the applied records erased.
CompanyDataCounts retaguardaBatchDataCounts(SQLite::Database &db, std::int64_t batchId);
std::int64_t eraseRetaguardaBatchData(SQLite::Database &db, std::int64_t batchId);

std::optional<RetaguardaBatch> retaguardaBatch(SandboxStore &store, std::int64_t batchId);
// Every write below that takes the batch as the page read it happens only while it is running,
// its generation unchanged and its company's deployment open, checked in the write's own
// transaction.
RetaguardaWrite setRetaguardaBatchStage(SandboxStore &store, const RetaguardaBatch &batch,
                                        std::string_view stage);
// Progress of the running process page, for the process-status polls.
void setRetaguardaProcessProgress(SandboxStore &store, std::int64_t batchId, std::int64_t current,
                                  std::int64_t total, const std::string &message);
Json retaguardaProcessProgress(SandboxStore &store, std::int64_t batchId);

// Empties the staging area and the applied records of this running batch, and the staging rows
// of the caller's other running batches of the same folder, in one transaction that also puts
// the batch at stage "reset" and ends the pages running on any of them. `removed`: the rows
// removed.
RetaguardaWrite resetRetaguardaStaging(SandboxStore &store, const RetaguardaBatch &batch,
                                       std::int64_t &removed);

struct StagingRow {
    int index = 0; // record number in the table file
    bool deleted = false;
    std::string record; // JSON object text
};
// Stores rows of one table in one transaction; a row already staged is replaced.
RetaguardaWrite stageRetaguardaRows(SandboxStore &store, const RetaguardaBatch &batch,
                                    std::string_view table, const std::vector<StagingRow> &rows);
std::int64_t stagedRowCount(SandboxStore &store, std::int64_t batchId, std::string_view table,
                            bool activeOnly);
// Values of `field` that more than one active staged row of `table` holds, at most `limit`.
std::vector<std::string> duplicateStagedValues(SandboxStore &store, std::int64_t batchId,
                                               std::string_view table, std::string_view field,
                                               int limit);

// Applies the active staged rows of `table` under `kind`, keyed by the values of `keyFields`
// (the JSON array of them when several, so no two lists of values share a key; by the row's
// number when none), taking the active rows from position `first` on, at most `count` of them (all
// when count is negative).
RetaguardaWrite applyRetaguardaRows(SandboxStore &store, const RetaguardaBatch &batch,
                                    std::string_view table, std::string_view kind,
                                    const std::vector<std::string> &keyFields,
                                    std::int64_t first = 0, std::int64_t count = -1);
RetaguardaWrite applyRetaguardaRecord(SandboxStore &store, const RetaguardaBatch &batch,
                                      std::string_view kind, const std::string &key,
                                      const Json &record);
// Applied records by kind, in kind order.
Json retaguardaAppliedCounts(SandboxStore &store, std::int64_t batchId);
std::vector<std::string> retaguardaApplied(SandboxStore &store, std::int64_t batchId,
                                           std::string_view kind);

} // namespace sandbox
