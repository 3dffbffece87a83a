#pragma once

#include "CompanyCleanup.h"
#include "SandboxStore.h"

#include <nlohmann/json.hpp>

#include <array>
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

// The records of one request, prepared before the database is taken, in lists stored one after
// another under their kinds (see CaxtorEndpoints.cpp): each record's JSON text as the parser
// writes it, and its identity (CaxtorStore.cpp). A text that the body holds byte for byte (the
// program writes compact JSON) is kept as its place in the body, which must outlive this, so a
// stage costs little more than its body; other texts and the identities are copied.
class CaxtorRecords {
public:
    struct Record {
        std::size_t textAt = 0; // in the body, or in the copies when copied
        std::size_t textSize = 0;
        bool copied = false;
        bool keyed = false;         // a text legacy_id; otherwise no identity
        std::size_t identityAt = 0; // in the copies: the source table, then the legacy_id
        std::uint32_t tableSize = 0;
        std::uint32_t idSize = 0;
        std::array<unsigned char, 32> digest{}; // SHA-256 of the text
    };
    struct List {
        std::string kind;
        std::vector<Record> records;
    };

    explicit CaxtorRecords(std::string_view body)
        : body_(body) {}

    // A new list of kind, stored after the lists before it; returns its index.
    std::size_t addList(std::string_view kind);
    // A list named twice in one body holds what the last one brought.
    void clearList(std::size_t list) { lists_[list].records.clear(); }
    // record is the object parsed from text, a piece of the body.
    void add(std::size_t list, const nlohmann::ordered_json &record, std::string_view text);

    const std::vector<List> &lists() const { return lists_; }
    std::string_view text(const Record &record) const;
    std::string_view sourceTable(const Record &record) const;
    std::string_view legacyId(const Record &record) const;

private:
    std::string_view body_;
    std::string copies_;
    std::vector<List> lists_;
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
                                    const CaxtorRecords &records);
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
