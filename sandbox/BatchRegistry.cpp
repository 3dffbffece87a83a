/*
 * Keeps a registry in SQLite of companies under deployment and of the import batches made for
 * them. registerBatch finds or creates the company by its document key and adds the batch; later
 * calls update that batch by source type and number, or by registry id. The queries answer who
 * imported for a company, which batches it has and whether its deployment is finalized, a state
 * after which registerBatch refuses new batches. No function here opens a transaction, so callers
 * that need several writes to stand or fall together must hold one. createBatchRegistryTables has
 * to run before the rest.
 */
#include "BatchRegistry.h"

#include "SandboxStore.h"

#include <SQLiteCpp/Statement.h>

#include <stdexcept>

namespace sandbox {
namespace {

// The columns that batchFromRow reads, in its order.
#define TRASVIK_BATCH_COLUMNS                                                                      \
    "id, source_type, source_batch_id, company_id, mode, status, rollback_status, created_at, "    \
    "mapped_items, rollback_items"

// getInt64 reads an SQL NULL as 0, which would turn an unknown count into a real one.
std::optional<std::int64_t> optionalInt(const SQLite::Column &column) {
    if (column.isNull())
        return std::nullopt;
    return column.getInt64();
}

// Columns are read by position, so this, TRASVIK_BATCH_COLUMNS and the field order of
// RegisteredBatch must change together. Several neighbours are strings, and a swap among them
// would still compile.
RegisteredBatch batchFromRow(SQLite::Statement &row) {
    return RegisteredBatch{row.getColumn(0).getInt64(),   row.getColumn(1).getString(),
                           row.getColumn(2).getInt64(),   row.getColumn(3).getInt64(),
                           row.getColumn(4).getString(),  row.getColumn(5).getString(),
                           row.getColumn(6).getString(),  row.getColumn(7).getString(),
                           optionalInt(row.getColumn(8)), optionalInt(row.getColumn(9))};
}

std::optional<std::int64_t> companyIdFor(SQLite::Database &db, std::string_view document) {
    SQLite::Statement find(db, "SELECT id FROM deployment_companies WHERE document_key = ?");
    find.bind(1, documentKey(document));
    if (!find.executeStep())
        return std::nullopt;
    return find.getColumn(0).getInt64();
}

} // namespace

// Keeps ASCII digits and letters, upper-cased, and drops every other byte, including those of
// accented letters. The result is stored in the unique document_key column, so changing this rule
// would stop existing rows from being found.
std::string documentKey(std::string_view document) {
    std::string key;
    for (const unsigned char c : document) {
        if (c >= '0' && c <= '9')
            key += static_cast<char>(c);
        else if (c >= 'a' && c <= 'z')
            key += static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c);
    }
    // A document with no digit or letter stands for itself. Otherwise "--" and "/" would both get
    // the empty key and be taken for one company.
    return key.empty() ? std::string(document) : key;
}

// Can run at every start: the CREATE statements skip what exists, and each backfill runs only when
// its column has just been added. The order matters, because the opened_by backfill reads
// import_batches.user_id, which an older table gains only in the step before.
void createBatchRegistryTables(SQLite::Database &db) {
    db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS deployment_companies (
            id INTEGER PRIMARY KEY,
            document_key TEXT NOT NULL UNIQUE,
            document TEXT NOT NULL,
            name TEXT NOT NULL,
            session_status TEXT NOT NULL DEFAULT 'implantacao'
                CHECK (session_status IN ('implantacao', 'finalizada')),
            finalized_at TEXT,
            opened_by INTEGER REFERENCES users(id) ON DELETE SET NULL);
        CREATE TABLE IF NOT EXISTS import_batches (
            id INTEGER PRIMARY KEY,
            source_type TEXT NOT NULL,
            source_batch_id INTEGER NOT NULL,
            company_id INTEGER NOT NULL REFERENCES deployment_companies(id),
            mode TEXT NOT NULL,
            status TEXT NOT NULL,
            rollback_status TEXT NOT NULL DEFAULT '',
            created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')),
            mapped_items INTEGER,
            rollback_items INTEGER,
            user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
            UNIQUE (source_type, source_batch_id));
        CREATE INDEX IF NOT EXISTS import_batches_by_company ON import_batches (company_id, id);
    )sql");
    if (!tableHasColumn(db, "import_batches", "user_id")) {
        db.exec("ALTER TABLE import_batches ADD COLUMN user_id INTEGER "
                "REFERENCES users(id) ON DELETE SET NULL");
        // Rows from before batches had a user go to the demo user; without such a user the
        // subquery gives NULL and they belong to nobody.
        db.exec("UPDATE import_batches SET user_id = (SELECT id FROM users WHERE is_demo = 1)");
    }
    // Kept out of the script above because on an older table user_id does not exist until the
    // ALTER has run.
    db.exec("CREATE INDEX IF NOT EXISTS import_batches_by_user "
            "ON import_batches (user_id, company_id)");
    // A registry from before the finalize had an owner: the user of each company's first batch.
    if (!tableHasColumn(db, "deployment_companies", "opened_by")) {
        db.exec("ALTER TABLE deployment_companies ADD COLUMN opened_by INTEGER "
                "REFERENCES users(id) ON DELETE SET NULL");
        db.exec("UPDATE deployment_companies SET opened_by = (SELECT user_id FROM import_batches "
                "WHERE company_id = deployment_companies.id ORDER BY id LIMIT 1)");
    }
}

// An unknown document counts as not finalized, so a company's first import is not blocked.
bool deploymentFinalizedFor(SQLite::Database &db, std::string_view document) {
    const auto companyId = companyIdFor(db, document);
    return companyId && companyDeploymentFinalized(db, *companyId);
}

bool companyDeploymentFinalized(SQLite::Database &db, std::int64_t companyId) {
    const auto company = deploymentCompany(db, companyId);
    return company && company->sessionStatus == deploymentFinalized;
}

bool documentImportedBy(SQLite::Database &db, std::string_view document, std::int64_t userId) {
    const auto companyId = companyIdFor(db, document);
    return companyId && companyImportedBy(db, *companyId, userId);
}

// Gives the refusal text, or nothing when the user may finalize. A company without an opener has
// NULL in opened_by, which is read as 0 and so matches no ordinary user id.
std::optional<std::string> finalizeRefusal(const DeploymentCompany &company, std::int64_t userId) {
    if (company.openedBy != userId)
        return "Somente o usuario que abriu a implantacao desta empresa pode finaliza-la.";
    return std::nullopt;
}

// Returns the company's id, not the batch's. For a known company the document and opener of the
// first registration stay; a source type and batch number already registered break the UNIQUE rule
// and make the insert throw.
std::int64_t registerBatch(SQLite::Database &db, const NewBatch &batch) {
    std::int64_t companyId = 0;
    if (const auto existing = companyIdFor(db, batch.companyDocument)) {
        companyId = *existing;
        // Reaching this is a caller's error, hence logic_error: callers are to ask
        // deploymentFinalizedFor first and answer the refusal themselves.
        if (companyDeploymentFinalized(db, companyId))
            throw std::logic_error("registerBatch: the company's deployment is finalized");
        // Only fills in a missing name. If the first batch came with '' and the second with "Loja
        // A", the company becomes "Loja A", and a third batch with "Loja B" changes nothing.
        SQLite::Statement name(
            db, "UPDATE deployment_companies SET name = ? WHERE id = ? AND name = ''");
        name.bind(1, batch.companyName);
        name.bind(2, companyId);
        name.exec();
    } else {
        SQLite::Statement insert(db, "INSERT INTO deployment_companies (document_key, document, "
                                     "name, opened_by) VALUES (?, ?, ?, ?)");
        insert.bind(1, documentKey(batch.companyDocument));
        insert.bind(2, batch.companyDocument);
        insert.bind(3, batch.companyName);
        insert.bind(4, batch.userId);
        insert.exec();
        // Must be read before the batch insert below, which replaces the connection's last row id.
        companyId = db.getLastInsertRowid();
    }

    SQLite::Statement insert(db, "INSERT INTO import_batches (source_type, source_batch_id, "
                                 "company_id, mode, status, user_id) VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, batch.sourceType);
    insert.bind(2, batch.sourceBatchId);
    insert.bind(3, companyId);
    insert.bind(4, batch.mode);
    insert.bind(5, batch.status);
    insert.bind(6, batch.userId);
    insert.exec();
    return companyId;
}

// Without mappedItems the NULL bound here makes coalesce keep the stored count: 40 stays 40, while
// an explicit 0 overwrites it. A pair that matches no batch changes nothing and raises no error.
void setBatchStatus(SQLite::Database &db, std::string_view sourceType, std::int64_t sourceBatchId,
                    std::string_view status, std::optional<std::int64_t> mappedItems) {
    SQLite::Statement update(db, "UPDATE import_batches SET status = ?, "
                                 "mapped_items = coalesce(?, mapped_items) "
                                 "WHERE source_type = ? AND source_batch_id = ?");
    update.bind(1, std::string(status));
    if (mappedItems)
        update.bind(2, *mappedItems);
    else
        update.bind(2);
    update.bind(3, std::string(sourceType));
    update.bind(4, sourceBatchId);
    update.exec();
}

// Finds the batch by its source's own number; markBatchRolledBack writes the same state by
// registry id. The two numbers are not interchangeable.
void setBatchRolledBack(SQLite::Database &db, std::string_view sourceType,
                        std::int64_t sourceBatchId, std::int64_t rollbackItems) {
    SQLite::Statement update(db, "UPDATE import_batches SET status = 'rolled_back', "
                                 "rollback_status = 'completed', rollback_items = ? "
                                 "WHERE source_type = ? AND source_batch_id = ?");
    update.bind(1, rollbackItems);
    update.bind(2, std::string(sourceType));
    update.bind(3, sourceBatchId);
    update.exec();
}

std::optional<DeploymentCompany> deploymentCompany(SQLite::Database &db, std::int64_t companyId) {
    SQLite::Statement query(db, "SELECT id, document, name, session_status, opened_by "
                                "FROM deployment_companies WHERE id = ?");
    query.bind(1, companyId);
    if (!query.executeStep())
        return std::nullopt;
    return DeploymentCompany{query.getColumn(0).getInt64(), query.getColumn(1).getString(),
                             query.getColumn(2).getString(), query.getColumn(3).getString(),
                             query.getColumn(4).getInt64()};
}

// Does not look at the current state: a second call would overwrite finalized_at, so callers check
// first. The literal must satisfy the table's CHECK and equal deploymentFinalized, which the other
// functions compare against.
void finalizeDeployment(SQLite::Database &db, std::int64_t companyId) {
    SQLite::Statement update(
        db, "UPDATE deployment_companies SET session_status = 'finalizada', "
            "finalized_at = strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime') WHERE id = ?");
    update.bind(1, companyId);
    update.exec();
}

// Oldest first. Without userId the second parameter stays unbound, which SQLite treats as NULL, so
// the filter lets every user's batches through; the numbered ?2 lets one bind serve both places.
std::vector<RegisteredBatch> companyBatches(SQLite::Database &db, std::int64_t companyId,
                                            std::optional<std::int64_t> userId) {
    SQLite::Statement query(db, "SELECT " TRASVIK_BATCH_COLUMNS
                                " FROM import_batches WHERE company_id = ?1 "
                                "AND (?2 IS NULL OR user_id = ?2) ORDER BY id");
    query.bind(1, companyId);
    if (userId)
        query.bind(2, *userId);
    std::vector<RegisteredBatch> out;
    while (query.executeStep())
        out.push_back(batchFromRow(query));
    return out;
}

bool companyImportedBy(SQLite::Database &db, std::int64_t companyId, std::int64_t userId) {
    SQLite::Statement query(
        db, "SELECT 1 FROM import_batches WHERE company_id = ? AND user_id = ? LIMIT 1");
    query.bind(1, companyId);
    query.bind(2, userId);
    return query.executeStep();
}

// "Last" means the highest registry id among this user's batches, not the latest created_at. With
// batches 1 and 3 for one company and 2 for another, the result is 3, then 2; a later batch by
// another user does not hide them.
std::vector<RegisteredBatch> lastBatchPerCompany(SQLite::Database &db, std::int64_t userId) {
    SQLite::Statement query(db, "SELECT " TRASVIK_BATCH_COLUMNS
                                " FROM import_batches WHERE id IN (SELECT max(id) FROM "
                                "import_batches WHERE user_id = ? GROUP BY company_id) "
                                "ORDER BY id DESC");
    query.bind(1, userId);
    std::vector<RegisteredBatch> out;
    while (query.executeStep())
        out.push_back(batchFromRow(query));
    return out;
}

void markBatchRolledBack(SQLite::Database &db, std::int64_t registryId,
                         std::int64_t rollbackItems) {
    SQLite::Statement update(db, "UPDATE import_batches SET status = 'rolled_back', "
                                 "rollback_status = 'completed', rollback_items = ? WHERE id = ?");
    update.bind(1, rollbackItems);
    update.bind(2, registryId);
    update.exec();
}

} // namespace sandbox
