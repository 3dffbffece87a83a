/*
 * Keeps spreadsheet imports in SQLite and undoes them again. An import writes a batch row, one row
 * per record and the new categories, and enters the batch in the shared registry, all in one
 * transaction. A revert deletes the records and categories but keeps the batch row, marked as
 * reverted, so both the history and a repeated revert can be recognised. The erasing step is a
 * separate function on an open database because a company cleanup calls it too. Categories are
 * stored and looked up under documentKey and spreadsheetCategoryKey, so both sides have to use the
 * same two functions.
 */
#include "SpreadsheetStore.h"

#include "BatchRegistry.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace sandbox {
namespace {

// The registry's row of a spreadsheet batch.
std::optional<RegisteredBatch> registered(SQLite::Database &db, std::int64_t companyId,
                                          std::int64_t batchId) {
    // Both fields have to match: sourceBatchId is an id of the source's own table, so batches of
    // different source types can carry the same number.
    for (RegisteredBatch &batch : companyBatches(db, companyId)) {
        if (batch.sourceType == spreadsheetSourceType && batch.sourceBatchId == batchId)
            return std::move(batch);
    }
    return std::nullopt;
}

} // namespace

void createSpreadsheetTables(SandboxStore &store) {
    store.withDatabase([](SQLite::Database &db) {
        createBatchRegistryTables(db);
        // IF NOT EXISTS lets this run on a database that already has the tables. It also means
        // that a column or CHECK changed here does not reach an existing table, which needs a
        // migration of its own.
        db.exec(R"sql(
            CREATE TABLE IF NOT EXISTS spreadsheet_batches (
                id INTEGER PRIMARY KEY,
                user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
                company_document TEXT NOT NULL,
                document_key TEXT NOT NULL,
                -- set once the registry knows the batch
                company_id INTEGER REFERENCES deployment_companies(id),
                type TEXT NOT NULL CHECK (type IN ('products', 'customers')),
                row_count INTEGER NOT NULL,
                status TEXT NOT NULL DEFAULT 'imported' CHECK (status IN ('imported', 'reverted')),
                created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
                reverted_at TEXT);
            CREATE TABLE IF NOT EXISTS spreadsheet_rows (
                seq INTEGER PRIMARY KEY,
                batch_id INTEGER NOT NULL REFERENCES spreadsheet_batches(id) ON DELETE CASCADE,
                record TEXT NOT NULL);
            CREATE INDEX IF NOT EXISTS spreadsheet_rows_by_batch ON spreadsheet_rows (batch_id);
            CREATE TABLE IF NOT EXISTS spreadsheet_categories (
                id INTEGER PRIMARY KEY,
                document_key TEXT NOT NULL,
                category_key TEXT NOT NULL,
                parent TEXT NOT NULL,
                name TEXT NOT NULL,
                batch_id INTEGER NOT NULL REFERENCES spreadsheet_batches(id) ON DELETE CASCADE,
                UNIQUE (document_key, category_key));
        )sql");
    });
}

SpreadsheetCategoryKeys spreadsheetCategoryKeys(SandboxStore &store,
                                                const std::string &companyDocument) {
    return store.withDatabase([&](SQLite::Database &db) {
        SpreadsheetCategoryKeys keys;
        SQLite::Statement query(
            db, "SELECT category_key FROM spreadsheet_categories WHERE document_key = ?");
        // The key must come from documentKey, as it does in createSpreadsheetBatch, or the
        // equality finds nothing.
        query.bind(1, documentKey(companyDocument));
        while (query.executeStep())
            keys.insert(query.getColumn(0).getString());
        return keys;
    });
}

std::optional<std::int64_t> createSpreadsheetBatch(SandboxStore &store, std::int64_t userId,
                                                   const SpreadsheetImport &import) {
    return store.withDatabase([&](SQLite::Database &db) -> std::optional<std::int64_t> {
        // Leaving the lambda without commit() rolls everything back, whether through the early
        // return or an exception. A record that dump() rejects for invalid UTF-8, for instance,
        // leaves no batch, registry entry or category behind.
        SQLite::Transaction transaction(db);
        if (deploymentFinalizedFor(db, import.companyDocument))
            return std::nullopt;
        const std::string key = documentKey(import.companyDocument);
        SQLite::Statement batch(db, "INSERT INTO spreadsheet_batches (user_id, company_document, "
                                    "document_key, type, row_count) VALUES (?, ?, ?, ?, ?)");
        batch.bind(1, userId);
        batch.bind(2, import.companyDocument);
        batch.bind(3, key);
        batch.bind(4, import.type);
        batch.bind(5, std::int64_t(import.rows->size()));
        batch.exec();
        // Read this before any further insert: the row and category inserts below change the
        // connection's last row id.
        const std::int64_t batchId = db.getLastInsertRowid();
        const std::int64_t companyId =
            registerBatch(db, {spreadsheetSourceType, batchId, import.companyDocument, "",
                               import.type, batchCompleted, userId});
        // The registry receives the number of records here; the registration above carries only
        // the batch's identity and state.
        setBatchStatus(db, spreadsheetSourceType, batchId, batchCompleted,
                       std::int64_t(import.rows->size()));
        // The batch row had to exist first, since its id is what gets registered, and the
        // company's id is known only from registerBatch. company_id is therefore filled in
        // afterwards; revertSpreadsheetBatch reads it to find the company.
        SQLite::Statement company(db, "UPDATE spreadsheet_batches SET company_id = ? WHERE id = ?");
        company.bind(1, companyId);
        company.bind(2, batchId);
        company.exec();

        SQLite::Statement row(db, "INSERT INTO spreadsheet_rows (batch_id, record) VALUES (?, ?)");
        // One prepared statement serves all records. SQLite refuses new bindings on a statement
        // that has been stepped and not reset, so the reset() after each exec() is required. seq
        // grows with each insert, which is how spreadsheetRows can return the arrival order.
        for (const auto &record : *import.rows) {
            row.bind(1, batchId);
            row.bind(2, record.dump());
            row.exec();
            row.reset();
        }
        // A category another import created meanwhile stays that import's.
        SQLite::Statement category(
            db, "INSERT OR IGNORE INTO spreadsheet_categories (document_key, category_key, parent, "
                "name, batch_id) VALUES (?, ?, ?, ?, ?)");
        // The unique pair of document_key and category_key decides who owns a category. If batch 4
        // created one and batch 5 lists it as well, the second insert is ignored and the row keeps
        // batch_id 4: reverting 5 leaves the category, reverting 4 removes it.
        for (const SpreadsheetCategory &created : import.newCategories) {
            category.bind(1, key);
            category.bind(2, spreadsheetCategoryKey(created.parent, created.name));
            category.bind(3, created.parent);
            category.bind(4, created.name);
            category.bind(5, batchId);
            category.exec();
            category.reset();
        }
        transaction.commit();
        return batchId;
    });
}

SpreadsheetRevert revertSpreadsheetBatch(SandboxStore &store, std::int64_t userId,
                                         std::int64_t batchId) {
    return store.withDatabase([&](SQLite::Database &db) {
        SQLite::Transaction transaction(db);
        // The user is part of the condition, so another user's batch gives the same answer as an
        // id that does not exist. A batch whose user_id is NULL matches no user and is missing
        // too.
        SQLite::Statement find(db, "SELECT status, company_id FROM spreadsheet_batches "
                                   "WHERE id = ? AND user_id = ?");
        find.bind(1, batchId);
        find.bind(2, userId);
        if (!find.executeStep())
            return SpreadsheetRevert::missing;
        // Checked before the deployment, so a batch reverted earlier reports alreadyReverted even
        // if its company has been finalized since.
        if (find.getColumn(0).getString() == "reverted")
            return SpreadsheetRevert::alreadyReverted;
        const std::int64_t companyId = find.getColumn(1).getInt64();
        if (companyDeploymentFinalized(db, companyId))
            return SpreadsheetRevert::finalized;
        // Runs inside this function's transaction, so the deletions and the registry's new state
        // become visible together or not at all.
        const std::int64_t erased = eraseSpreadsheetBatchData(db, batchId);
        // The registry is updated under its own entry id, not under batchId. Without an entry the
        // revert still goes through and only the registry step is skipped.
        if (const auto entry = registered(db, companyId, batchId))
            markBatchRolledBack(db, entry->id, erased);
        transaction.commit();
        return SpreadsheetRevert::reverted;
    });
}

CompanyDataCounts spreadsheetBatchDataCounts(SQLite::Database &db, std::int64_t batchId) {
    // The join is there for the type: a customers batch yields 0 however many rows it holds, and
    // so does a batch that was already erased.
    SQLite::Statement query(db, "SELECT count(*) FROM spreadsheet_rows JOIN spreadsheet_batches "
                                "ON spreadsheet_batches.id = batch_id "
                                "WHERE batch_id = ? AND type = 'products'");
    query.bind(1, batchId);
    // An aggregate without GROUP BY gives exactly one row, even when nothing matches, so the
    // result of the step needs no check.
    query.executeStep();
    CompanyDataCounts counts;
    counts.products = query.getColumn(0).getInt64();
    return counts;
}

// Opens no transaction, so the caller must hold one; otherwise a failure between the statements
// would leave a batch half erased.
std::int64_t eraseSpreadsheetBatchData(SQLite::Database &db, std::int64_t batchId) {
    SQLite::Statement rows(db, "DELETE FROM spreadsheet_rows WHERE batch_id = ?");
    rows.bind(1, batchId);
    // For a DELETE, exec() returns the number of rows removed. Only records are counted, not the
    // categories deleted below.
    const std::int64_t erased = rows.exec();
    // Both statements take the batch id as their single parameter, which lets one loop run them.
    // The batch row is updated rather than deleted, so its row_count still tells how many records
    // were imported after they are gone.
    for (const char *sql : {"DELETE FROM spreadsheet_categories WHERE batch_id = ?",
                            "UPDATE spreadsheet_batches SET status = 'reverted', reverted_at = "
                            "strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?"}) {
        SQLite::Statement change(db, sql);
        change.bind(1, batchId);
        change.exec();
    }
    return erased;
}

std::optional<SpreadsheetBatch> spreadsheetBatch(SandboxStore &store, std::int64_t batchId) {
    return store.withDatabase([&](SQLite::Database &db) -> std::optional<SpreadsheetBatch> {
        SQLite::Statement query(db, "SELECT company_document, type, row_count, status FROM "
                                    "spreadsheet_batches WHERE id = ?");
        query.bind(1, batchId);
        if (!query.executeStep())
            return std::nullopt;
        // The column's CHECK allows two states, so anything but "reverted" means imported.
        return SpreadsheetBatch{batchId, query.getColumn(0).getString(),
                                query.getColumn(1).getString(), query.getColumn(2).getInt64(),
                                query.getColumn(3).getString() == "reverted"};
    });
}

std::vector<std::string> spreadsheetRows(SandboxStore &store, std::int64_t batchId) {
    return store.withDatabase([&](SQLite::Database &db) {
        std::vector<std::string> rows;
        // Without ORDER BY, SQLite promises no order. An unknown batch and a reverted one both
        // give an empty list.
        SQLite::Statement query(
            db, "SELECT record FROM spreadsheet_rows WHERE batch_id = ? ORDER BY seq");
        query.bind(1, batchId);
        while (query.executeStep())
            rows.push_back(query.getColumn(0).getString());
        return rows;
    });
}

} // namespace sandbox
