/*
 * Keeps the uploads, the known issuers, the batches and their staged and applied records in
 * SQLite. Rows read from the legacy tables are first stored as JSON text per table and row index,
 * then copied inside the database into applied records per kind and key. Page writes pass through
 * guardedWrite, which compares the batch row with the snapshot the caller read and refuses if the
 * batch was reset, cleaned up or completed since. Resets and cleanups raise the batch's
 * generation, and that is how a page still running with an older snapshot is stopped. Status
 * changes are passed on to the shared batch registry in the same database.
 */
#include "RetaguardaStore.h"

#include "BatchRegistry.h"
#include "RetaguardaUpload.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace sandbox {
namespace {

// "11.222.333/0001-81" and "11222333000181" are the same document.
std::string documentDigits(const std::string &document) {
    // Everything except the digits 0 to 9 is dropped, so a text without digits gives an empty
    // result, which the issuer lookup treats as no document.
    std::string digits;
    for (const char c : document) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    return digits;
}

// Holds pointers to literals only. The document is written with its punctuation, and the digits
// used for lookups are derived when the row is inserted.
struct SeedIssuer {
    const char *document;
    const char *legalName;
    const char *tradeName;
    const char *city;
    const char *state;
};

// The issuers the back-office already knows: the demo company (scripts/run) under its document,
// its second establishment, the newer document of its Sao Paulo branch, and one unrelated.
const SeedIssuer seedIssuers[] = {
    {"11.222.333/0001-81", "Comercial Horizonte Ltda", "Horizonte Materiais", "Londrina", "PR"},
    {"11.222.333/0002-62", "Comercial Horizonte Ltda", "Horizonte Maringa", "Maringa", "PR"},
    {"77.888.999/0001-81", "Horizonte Sao Paulo Comercio Ltda", "Horizonte SP", "Sao Paulo", "SP"},
    {"55.666.777/0001-81", "Mercado Exemplo Ltda", "Mercado Exemplo", "Campinas", "SP"},
};

// Reads by position, so the numbers here and the column list in selectUploads have to be changed
// together.
RetaguardaUpload uploadFromRow(SQLite::Statement &row) {
    RetaguardaUpload u;
    u.uploadId = row.getColumn(0).getString();
    u.userId = row.getColumn(1).getInt64();
    u.fileName = row.getColumn(2).getString();
    u.totalSize = row.getColumn(3).getInt64();
    u.received = row.getColumn(4).getInt64();
    u.done = row.getColumn(5).getInt() != 0;
    u.sourceDir = row.getColumn(6).getString();
    u.sourceHash = row.getColumn(7).getString();
    u.scanJson = row.getColumn(8).getString();
    return u;
}

// Every status change of a back-office batch goes through here, with the registry's row.
void changeBatchStatus(SQLite::Database &db, std::int64_t batchId, std::string_view status) {
    // Parameter ?1 is used twice. The CASE has no ELSE, so a status other than completed sets
    // completed_at back to NULL.
    SQLite::Statement update(
        db, "UPDATE retaguarda_batches SET status = ?1, completed_at = CASE WHEN ?1 = "
            "'completed' THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END WHERE id = ?2");
    update.bind(1, std::string(status));
    update.bind(2, batchId);
    update.exec();
    // A running batch reports no record count to the registry.
    if (status != "completed") {
        setBatchStatus(db, retaguardaSourceType, batchId, batchRunning);
        return;
    }
    // The registry is told how many applied records the batch has at this moment, so a caller that
    // erases them has to change the status first.
    SQLite::Statement applied(db, "SELECT count(*) FROM retaguarda_applied WHERE batch_id = ?");
    applied.bind(1, batchId);
    applied.executeStep();
    setBatchStatus(db, retaguardaSourceType, batchId, batchCompleted,
                   applied.getColumn(0).getInt64());
}

// Applied records by kind, in kind order.
Json appliedCounts(SQLite::Database &db, std::int64_t batchId) {
    // Kinds come in the order of their lowest rowid. A kind without applied rows has no entry, so
    // a reader has to treat a missing key as 0.
    SQLite::Statement query(db, "SELECT kind, COUNT(*) FROM retaguarda_applied "
                                "WHERE batch_id = ? GROUP BY kind ORDER BY MIN(rowid)");
    query.bind(1, batchId);
    Json counts = Json::object();
    while (query.executeStep())
        counts[query.getColumn(0).getString()] = query.getColumn(1).getInt64();
    return counts;
}

// Whether a write of a page that read `batch` may go on; see RetaguardaWrite. A reset ends the
// pages of the generation before it but not itself (sameGeneration false).
RetaguardaWrite batchGuard(SQLite::Database &db, const RetaguardaBatch &batch,
                           bool sameGeneration = true) {
    // Reads the row again inside the write's transaction, because the caller's copy may be as old
    // as the whole page.
    SQLite::Statement query(
        db, "SELECT status, generation, company_document FROM retaguarda_batches WHERE id = ?");
    query.bind(1, batch.id);
    // A deleted batch, a completed one and one with another generation are all "changed". Example:
    // a page read generation 3, a reset made it 4, so the next slice of that page is refused.
    if (!query.executeStep() || query.getColumn(0).getString() != "running" ||
        (sameGeneration && query.getColumn(1).getInt64() != batch.generation))
        return RetaguardaWrite::changed;
    // Asked only for a batch that is otherwise writable, so "changed" is reported first when both
    // apply.
    return deploymentFinalizedFor(db, query.getColumn(2).getString()) ? RetaguardaWrite::finalized
                                                                      : RetaguardaWrite::done;
}

// Runs write(db) in one transaction when batchGuard lets it.
template <typename F>
RetaguardaWrite guardedWrite(SandboxStore &store, const RetaguardaBatch &batch, F &&write,
                             bool sameGeneration = true) {
    // The check and the write share one transaction, so no reset can come between them. Without a
    // commit, on a refusal or when write throws, the transaction object rolls back as it is
    // destroyed.
    return store.withDatabase([&](SQLite::Database &db) {
        SQLite::Transaction transaction(db);
        const auto guard = batchGuard(db, batch, sameGeneration);
        if (guard == RetaguardaWrite::done) {
            // Runs only when the guard agrees. Variables that the callback fills, such as a
            // summary, keep the caller's value on a refusal.
            write(db);
            transaction.commit();
        }
        return guard;
    });
}

// Uploads were once known by their id alone, so another user could take an id first. Such a
// table is set aside before the tables are created and copied into the new one after; the
// files stay where they were (the folder that source_dir names; a start removes them a day
// after they were written).
void setAsideUploadsKeyedById(SQLite::Database &db) {
    // Counts the columns of the primary key: 1 in the older layout, 2 in the present one, and 0
    // when the table does not exist yet. Only the first is renamed, so later starts change
    // nothing.
    SQLite::Statement key(
        db, "SELECT count(*) FROM pragma_table_info('retaguarda_uploads') WHERE pk > 0");
    key.executeStep();
    if (key.getColumn(0).getInt() == 1)
        db.exec("ALTER TABLE retaguarda_uploads RENAME TO retaguarda_uploads_by_id");
}

void copyUploadsKeyedById(SQLite::Database &db) {
    // This table exists only when the step before has just renamed it.
    if (!db.tableExists("retaguarda_uploads_by_id"))
        return;
    // The INSERT names no columns, so the SELECT has to follow the order of the CREATE TABLE. Rows
    // without a user are left out because user_id may not be NULL now, and the DROP makes this
    // happen once.
    db.exec(R"sql(
        INSERT INTO retaguarda_uploads SELECT upload_id, user_id, file_name, total_size,
            received, done, source_dir, source_hash, scan, created_at
            FROM retaguarda_uploads_by_id WHERE user_id IS NOT NULL;
        DROP TABLE retaguarda_uploads_by_id;
    )sql");
}

// The columns uploadFromRow reads, from every upload that `where` picks.
std::string selectUploads(const char *where) {
    // The filter is joined on as text, so it must start with a space and hold placeholders for
    // values, not the values themselves.
    std::string sql = "SELECT upload_id, user_id, file_name, total_size, received, done, "
                      "source_dir, source_hash, scan FROM retaguarda_uploads";
    sql += where;
    return sql;
}

} // namespace

void createRetaguardaTables(SandboxStore &store) {
    // Meant to run at each start: existing tables and issuers are kept, and a failure in one step
    // rolls all of them back.
    store.withDatabase([](SQLite::Database &db) {
        SQLite::Transaction transaction(db);
        createBatchRegistryTables(db);
        // Has to come before the CREATE statements, since IF NOT EXISTS would accept the older
        // table and the two-column key would be missing.
        setAsideUploadsKeyedById(db);
        // The primary keys carry the repeatability of the import: a staged row is known by batch,
        // table and index, an applied one by batch, kind and key, so sending a page twice replaces
        // rows. A batch is declared to outlive its user, with a NULL user_id, while uploads go
        // with theirs.
        db.exec(R"sql(
            CREATE TABLE IF NOT EXISTS retaguarda_uploads (
                upload_id TEXT NOT NULL,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                file_name TEXT NOT NULL,
                total_size INTEGER NOT NULL,
                received INTEGER NOT NULL,
                done INTEGER NOT NULL DEFAULT 0,
                source_dir TEXT NOT NULL DEFAULT '',
                source_hash TEXT NOT NULL DEFAULT '',
                scan TEXT NOT NULL DEFAULT '',
                created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
                PRIMARY KEY (user_id, upload_id));
            CREATE TABLE IF NOT EXISTS retaguarda_issuers (
                id INTEGER PRIMARY KEY,
                document_digits TEXT NOT NULL UNIQUE,
                document TEXT NOT NULL,
                legal_name TEXT NOT NULL,
                trade_name TEXT NOT NULL,
                city TEXT NOT NULL,
                state TEXT NOT NULL);
            CREATE TABLE IF NOT EXISTS retaguarda_batches (
                id INTEGER PRIMARY KEY,
                user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
                upload_id TEXT NOT NULL,
                source_dir TEXT NOT NULL,
                source_hash TEXT NOT NULL,
                import_profile TEXT NOT NULL,
                import_stock_quantity INTEGER NOT NULL,
                company_document TEXT NOT NULL,
                company_name TEXT NOT NULL,
                principal_legacy_id TEXT NOT NULL,
                company_resolution TEXT NOT NULL,
                status TEXT NOT NULL DEFAULT 'running' CHECK (status IN ('running', 'completed')),
                stage TEXT NOT NULL DEFAULT 'started',
                process_current INTEGER,
                process_total INTEGER,
                process_message TEXT NOT NULL DEFAULT '',
                summary TEXT NOT NULL DEFAULT '',
                created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
                completed_at TEXT,
                generation INTEGER NOT NULL DEFAULT 0);
            CREATE TABLE IF NOT EXISTS retaguarda_staging (
                batch_id INTEGER NOT NULL REFERENCES retaguarda_batches(id) ON DELETE CASCADE,
                table_name TEXT NOT NULL,
                row_index INTEGER NOT NULL,
                deleted INTEGER NOT NULL,
                record TEXT NOT NULL,
                PRIMARY KEY (batch_id, table_name, row_index));
            CREATE TABLE IF NOT EXISTS retaguarda_applied (
                batch_id INTEGER NOT NULL REFERENCES retaguarda_batches(id) ON DELETE CASCADE,
                kind TEXT NOT NULL,
                legacy_key TEXT NOT NULL,
                record TEXT NOT NULL,
                seq INTEGER NOT NULL,
                PRIMARY KEY (batch_id, kind, legacy_key));
        )sql");
        // Needs the new table, so it follows the CREATE statements within the same transaction.
        copyUploadsKeyedById(db);
        // CREATE TABLE IF NOT EXISTS does not add columns to a table that is already there. The
        // default gives existing batches the generation 0, the same as new ones.
        if (!tableHasColumn(db, "retaguarda_batches", "generation"))
            db.exec("ALTER TABLE retaguarda_batches ADD COLUMN generation INTEGER NOT NULL "
                    "DEFAULT 0");
        // An issuer whose digits are already present is skipped, so a changed name in the list
        // above does not reach a database that has the row.
        SQLite::Statement seed(db, "INSERT OR IGNORE INTO retaguarda_issuers (document_digits, "
                                   "document, legal_name, trade_name, city, state) "
                                   "VALUES (?, ?, ?, ?, ?, ?)");
        for (const auto &issuer : seedIssuers) {
            seed.bind(1, documentDigits(issuer.document));
            seed.bind(2, issuer.document);
            seed.bind(3, issuer.legalName);
            seed.bind(4, issuer.tradeName);
            seed.bind(5, issuer.city);
            seed.bind(6, issuer.state);
            seed.exec();
            // A finished statement has to be reset before it can be bound and run for the next
            // issuer.
            seed.reset();
        }
        transaction.commit();
    });
}

std::optional<RetaguardaUpload> retaguardaUpload(SandboxStore &store, std::int64_t userId,
                                                 const std::string &uploadId) {
    return store.withDatabase([&](SQLite::Database &db) -> std::optional<RetaguardaUpload> {
        // An upload id is unique only within one user, so both values are needed to name a row.
        SQLite::Statement query(db, selectUploads(" WHERE user_id = ? AND upload_id = ?"));
        query.bind(1, userId);
        query.bind(2, uploadId);
        if (!query.executeStep())
            return std::nullopt;
        return uploadFromRow(query);
    });
}

std::vector<RetaguardaUpload> interruptedRetaguardaUploads(SandboxStore &store) {
    return store.withDatabase([&](SQLite::Database &db) {
        // Picks uploads of all users whose bytes have all arrived but which were not marked done,
        // meaning that the work after the last byte did not finish. One that still waits for bytes
        // is not returned.
        SQLite::Statement query(db, selectUploads(" WHERE done = 0 AND received = total_size"));
        std::vector<RetaguardaUpload> uploads;
        while (query.executeStep())
            uploads.push_back(uploadFromRow(query));
        return uploads;
    });
}

std::optional<RetaguardaUpload> retaguardaUploadBySource(SandboxStore &store, std::int64_t userId,
                                                         const std::string &sourceDir) {
    // Released and unfinished uploads can hold an empty source_dir, so an empty text must not be
    // looked up: it could match a released one.
    if (sourceDir.empty())
        return std::nullopt;
    return store.withDatabase([&](SQLite::Database &db) -> std::optional<RetaguardaUpload> {
        // Asks for done = 1, so a folder is not offered before its upload has been finished.
        SQLite::Statement query(
            db, selectUploads(" WHERE source_dir = ? AND user_id = ? AND done = 1"));
        query.bind(1, sourceDir);
        query.bind(2, userId);
        if (!query.executeStep())
            return std::nullopt;
        return uploadFromRow(query);
    });
}

void saveRetaguardaUpload(SandboxStore &store, const RetaguardaUpload &u) {
    store.withDatabase([&](SQLite::Database &db) {
        // Writes the whole struct over an existing row, so a caller changing one field should
        // start from a loaded upload; a field left empty here empties the column. The creation
        // time is not in the list and keeps its first value.
        SQLite::Statement upsert(
            db, "INSERT INTO retaguarda_uploads (upload_id, user_id, file_name, total_size, "
                "received, done, source_dir, source_hash, scan) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                "ON CONFLICT (user_id, upload_id) DO UPDATE SET file_name = excluded.file_name, "
                "total_size = excluded.total_size, received = excluded.received, "
                "done = excluded.done, source_dir = excluded.source_dir, "
                "source_hash = excluded.source_hash, scan = excluded.scan");
        upsert.bind(1, u.uploadId);
        upsert.bind(2, u.userId);
        upsert.bind(3, u.fileName);
        upsert.bind(4, u.totalSize);
        upsert.bind(5, u.received);
        upsert.bind(6, u.done ? 1 : 0);
        upsert.bind(7, u.sourceDir);
        upsert.bind(8, u.sourceHash);
        upsert.bind(9, u.scanJson);
        upsert.exec();
    });
}

void removeRetaguardaUpload(SandboxStore &store, std::int64_t userId, const std::string &uploadId) {
    // Removes the row only and leaves the files on disk alone; an unknown id deletes nothing and
    // is no error.
    store.withDatabase([&](SQLite::Database &db) {
        SQLite::Statement remove(
            db, "DELETE FROM retaguarda_uploads WHERE user_id = ? AND upload_id = ?");
        remove.bind(1, userId);
        remove.bind(2, uploadId);
        remove.exec();
    });
}

void releaseRetaguardaUpload(SQLite::Database &db, std::optional<std::int64_t> userId,
                             const std::string &uploadId) {
    // The two statements run in this order: unfinished uploads are deleted, then those that remain
    // lose their folder. A released upload can no longer be found by its folder, but its row, with
    // the stored reading, can still be loaded by id.
    for (const char *sql : {"DELETE FROM retaguarda_uploads WHERE upload_id = ?1 AND done = 0 "
                            "AND (?2 IS NULL OR user_id = ?2)",
                            "UPDATE retaguarda_uploads SET source_dir = '' WHERE upload_id = ?1 "
                            "AND (?2 IS NULL OR user_id = ?2)"}) {
        SQLite::Statement change(db, sql);
        change.bind(1, uploadId);
        // Without a user the parameter stays unbound, which SQLite reads as NULL, and the
        // condition then matches the upload id for all users.
        if (userId)
            change.bind(2, *userId);
        change.exec();
    }
}

std::optional<Json> retaguardaIssuer(SandboxStore &store, const std::string &document) {
    // The same reduction was used when the issuers were inserted, so both sides compare in one
    // form.
    const auto digits = documentDigits(document);
    // Answers before opening the database when the text has no digit, as with an empty field or
    // "n/a".
    if (digits.empty())
        return std::nullopt;
    return store.withDatabase([&](SQLite::Database &db) -> std::optional<Json> {
        SQLite::Statement query(db, "SELECT id, document, legal_name, trade_name, city, state "
                                    "FROM retaguarda_issuers WHERE document_digits = ?");
        query.bind(1, digits);
        if (!query.executeStep())
            return std::nullopt;
        // The document comes back in its stored, punctuated form, whatever form the caller asked
        // with.
        return Json{{"id", query.getColumn(0).getInt64()},
                    {"document", query.getColumn(1).getString()},
                    {"legal_name", query.getColumn(2).getString()},
                    {"trade_name", query.getColumn(3).getString()},
                    {"city", query.getColumn(4).getString()},
                    {"state", query.getColumn(5).getString()}};
    });
}

std::optional<std::int64_t> createRetaguardaBatch(SandboxStore &store,
                                                  const RetaguardaBatchStart &s) {
    return store.withDatabase([&](SQLite::Database &db) -> std::optional<std::int64_t> {
        SQLite::Transaction transaction(db);
        // Leaving here ends the transaction without a change, and the empty result tells the
        // caller that the company's deployment is finalized.
        if (deploymentFinalizedFor(db, s.companyDocument))
            return std::nullopt;
        // Status, stage and generation are not listed and take the column defaults: running,
        // started and 0.
        SQLite::Statement insert(
            db, "INSERT INTO retaguarda_batches (user_id, upload_id, source_dir, source_hash, "
                "import_profile, import_stock_quantity, company_document, company_name, "
                "principal_legacy_id, company_resolution) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, s.userId);
        insert.bind(2, s.uploadId);
        insert.bind(3, s.sourceDir);
        insert.bind(4, s.sourceHash);
        insert.bind(5, s.importProfile);
        insert.bind(6, s.importStockQuantity ? 1 : 0);
        insert.bind(7, s.companyDocument);
        insert.bind(8, s.companyName);
        insert.bind(9, s.principalLegacyId);
        insert.bind(10, s.companyResolutionJson);
        insert.exec();
        // Read directly after the insert, before registerBatch writes in the same connection. The
        // id column is the table's rowid, so this is the batch id.
        const auto batchId = db.getLastInsertRowid();
        // The registry entry is committed together with the batch, so neither exists without the
        // other.
        registerBatch(db, {retaguardaSourceType, batchId, s.companyDocument, s.companyName,
                           s.importProfile, batchRunning, s.userId});
        transaction.commit();
        return batchId;
    });
}

RetaguardaWrite completeRetaguardaBatch(SandboxStore &store, const RetaguardaBatch &batch,
                                        Json &summary) {
    return guardedWrite(store, batch, [&](SQLite::Database &db) {
        // The counts are taken in the transaction that completes the batch, so no page can add a
        // record between the count and the end.
        summary = appliedCounts(db, batch.id);
        SQLite::Statement save(db, "UPDATE retaguarda_batches SET summary = ? WHERE id = ?");
        save.bind(1, summary.dump());
        save.bind(2, batch.id);
        save.exec();
        // From here on batchGuard answers "changed" for this batch, because its status is no
        // longer running.
        changeBatchStatus(db, batch.id, "completed");
    });
}

// Runs on the caller's connection, so it can be part of a larger transaction. Two "S" rows of
// company 1 with document 15 and one "S" row without a document give 2 sales and 3 sale items: a
// row without a document counts as a sale of its own.
CompanyDataCounts retaguardaBatchDataCounts(SQLite::Database &db, std::int64_t batchId) {
    // The back-office keeps no sale as such: its outgoing product movements ("S") are the sale
    // items, one sale per document, and what the sales took in are the cash entries ("E").
    // Every product movement and initial stock record moves stock once.
    SQLite::Statement query(db, R"sql(
        SELECT count(DISTINCT CASE WHEN kind <> 'product-movements' OR type <> 'S' THEN NULL
                                   WHEN document <> '' THEN coalesce(company, '') || '|' || document
                                   ELSE '#' || legacy_key END),
               coalesce(sum(kind = 'product-movements' AND type = 'S'), 0),
               coalesce(sum(kind = 'cash-movements' AND type = 'E'), 0),
               coalesce(sum(kind IN ('product-movements', 'initial-stock')), 0),
               coalesce(sum(kind = 'products'), 0)
        FROM (SELECT kind, legacy_key,
                     upper(trim(json_extract(record, '$.TIPO'))) AS type,
                     trim(json_extract(record, '$.DOCUMENTO')) AS document,
                     trim(json_extract(record, '$.EMPRESA')) AS company
              FROM retaguarda_applied WHERE batch_id = ?))sql");
    // An aggregate without GROUP BY gives one row even for a batch without records, and coalesce
    // turns the NULL sums of that case into 0.
    query.bind(1, batchId);
    query.executeStep();
    // The five values are passed by position: sales, sale items, cash entries, stock moves and
    // products, in the order of the SELECT.
    return {query.getColumn(0).getInt64(), query.getColumn(1).getInt64(),
            query.getColumn(2).getInt64(), query.getColumn(3).getInt64(),
            query.getColumn(4).getInt64()};
}

// Takes the caller's connection, opens no transaction of its own, and returns the number of
// applied records erased. Staged rows are not part of that number.
std::int64_t eraseRetaguardaBatchData(SQLite::Database &db, std::int64_t batchId) {
    // A running batch takes nothing more: its pages would bring back what the cleanup erased.
    SQLite::Statement status(db, "SELECT status = 'running' FROM retaguarda_batches WHERE id = ?");
    status.bind(1, batchId);
    // An unknown batch gives no row and counts as not running.
    const bool running = status.executeStep() && status.getColumn(0).getInt() != 0;
    // Ends the read, so that the statement does not stay open over the updates that follow.
    status.reset();
    // Done before the deletes, because the registry receives the number of applied records at this
    // moment; afterwards it would be 0.
    if (running)
        changeBatchStatus(db, batchId, "completed");
    // A page that runs meanwhile writes nothing more.
    SQLite::Statement generation(
        db, "UPDATE retaguarda_batches SET generation = generation + 1 WHERE id = ?");
    generation.bind(1, batchId);
    generation.exec();
    // The staged rows have to go as well, since they hold the same legacy records that the applied
    // ones were copied from.
    SQLite::Statement staging(db, "DELETE FROM retaguarda_staging WHERE batch_id = ?");
    staging.bind(1, batchId);
    staging.exec();
    SQLite::Statement applied(db, "DELETE FROM retaguarda_applied WHERE batch_id = ?");
    applied.bind(1, batchId);
    // For a DELETE, exec returns the number of rows it removed.
    const std::int64_t erased = applied.exec();
    // The uploaded base goes too; the database lives in the data folder.
    SQLite::Statement upload(
        db, "SELECT b.upload_id, b.user_id, u.source_dir FROM retaguarda_batches b "
            "LEFT JOIN retaguarda_uploads u ON u.user_id = b.user_id AND u.upload_id = b.upload_id "
            "WHERE b.id = ?");
    // The LEFT JOIN still gives a row when the upload is no longer in its table; source_dir is
    // then NULL and read as an empty text.
    upload.bind(1, batchId);
    if (upload.executeStep()) {
        // The values are copied out before the release, which deletes the upload's row or empties
        // the very source_dir read here.
        const auto uploadId = upload.getColumn(0).getString();
        const auto userId = upload.getColumn(1).getInt64();
        const auto sourceDir = upload.getColumn(2).getString();
        releaseRetaguardaUpload(db, userId, uploadId);
        // Comes last because removing files is not undone by a rollback. The root is derived from
        // the folder of the database file, as no options are passed to this function.
        removeRetaguardaUploadFiles(
            retaguardaRoot(std::filesystem::path(db.getFilename()).parent_path()), userId, uploadId,
            sourceDir);
    }
    return erased;
}

std::optional<RetaguardaBatch> retaguardaBatch(SandboxStore &store, std::int64_t batchId) {
    return store.withDatabase([&](SQLite::Database &db) -> std::optional<RetaguardaBatch> {
        // The result is a snapshot and goes stale as soon as another request writes. Its
        // generation is meant to be handed back to the guarded writes unchanged.
        SQLite::Statement query(
            db, "SELECT id, user_id, upload_id, source_dir, source_hash, import_profile, "
                "import_stock_quantity, company_document, company_name, principal_legacy_id, "
                "company_resolution, status, stage, created_at, generation FROM retaguarda_batches "
                "WHERE id = ?");
        query.bind(1, batchId);
        if (!query.executeStep())
            return std::nullopt;
        RetaguardaBatch b;
        b.id = query.getColumn(0).getInt64();
        // A batch whose user was removed has NULL here, which is read as 0.
        b.userId = query.getColumn(1).getInt64();
        b.uploadId = query.getColumn(2).getString();
        b.sourceDir = query.getColumn(3).getString();
        b.sourceHash = query.getColumn(4).getString();
        b.importProfile = query.getColumn(5).getString();
        b.importStockQuantity = query.getColumn(6).getInt() != 0;
        b.companyDocument = query.getColumn(7).getString();
        b.companyName = query.getColumn(8).getString();
        b.principalLegacyId = query.getColumn(9).getString();
        b.companyResolutionJson = query.getColumn(10).getString();
        b.status = query.getColumn(11).getString();
        b.stage = query.getColumn(12).getString();
        b.createdAt = query.getColumn(13).getString();
        // The column positions follow the SELECT above; a column added in its middle would shift
        // the numbers after it.
        b.generation = query.getColumn(14).getInt64();
        return b;
    });
}

RetaguardaWrite setRetaguardaBatchStage(SandboxStore &store, const RetaguardaBatch &batch,
                                        std::string_view stage) {
    // Stores whatever name it is given. The order of the stages is kept by the callers, and the
    // guard only makes sure that the batch is still the one they checked.
    return guardedWrite(store, batch, [&](SQLite::Database &db) {
        SQLite::Statement update(db, "UPDATE retaguarda_batches SET stage = ? WHERE id = ?");
        update.bind(1, std::string(stage));
        update.bind(2, batch.id);
        update.exec();
    });
}

void setRetaguardaProcessProgress(SandboxStore &store, std::int64_t batchId, std::int64_t current,
                                  std::int64_t total, const std::string &message) {
    // Goes by the id alone, without the guard, because this is only a display value. Whether a
    // page may go on is decided by its record writes.
    store.withDatabase([&](SQLite::Database &db) {
        SQLite::Statement update(db, "UPDATE retaguarda_batches SET process_current = ?, "
                                     "process_total = ?, process_message = ? WHERE id = ?");
        update.bind(1, current);
        update.bind(2, total);
        update.bind(3, message);
        update.bind(4, batchId);
        update.exec();
    });
}

Json retaguardaProcessProgress(SandboxStore &store, std::int64_t batchId) {
    // Uses the store's read access, as this is polled while a page is writing.
    return store.withReadDatabase([&](SQLite::Database &db) {
        SQLite::Statement query(db, "SELECT process_current, process_total, process_message "
                                    "FROM retaguarda_batches WHERE id = ?");
        query.bind(1, batchId);
        Json progress = Json::object();
        // An unknown batch gives an empty object and not an error.
        if (!query.executeStep())
            return progress;
        // The numbers are NULL until the first movement page reports, and again after a reset. The
        // keys are left out then, so a client can tell "not begun" from position 0.
        if (!query.getColumn(0).isNull())
            progress["current_record"] = query.getColumn(0).getInt64();
        if (!query.getColumn(1).isNull())
            progress["total_records"] = query.getColumn(1).getInt64();
        if (const auto message = query.getColumn(2).getString(); !message.empty())
            progress["message"] = message;
        return progress;
    });
}

RetaguardaWrite resetRetaguardaStaging(SandboxStore &store, const RetaguardaBatch &batch,
                                       std::int64_t &removed) {
    const auto write = [&](SQLite::Database &db) {
        // The batches whose staging goes: this one and the caller's other running batches of
        // the same folder. Their running pages end with the generation.
        SQLite::Statement staging(
            db, "DELETE FROM retaguarda_staging WHERE batch_id IN (SELECT id FROM "
                "retaguarda_batches WHERE id = ?1 OR (user_id = ?2 AND source_dir = ?3 AND "
                "status = 'running'))");
        SQLite::Statement generation(
            db, "UPDATE retaguarda_batches SET generation = generation + 1 WHERE id = ?1 OR "
                "(user_id = ?2 AND source_dir = ?3 AND status = 'running')");
        // The two statements use the same three numbered parameters, so one loop binds both.
        for (auto *statement : {&staging, &generation}) {
            statement->bind(1, batch.id);
            statement->bind(2, batch.userId);
            statement->bind(3, batch.sourceDir);
        }
        // Takes the number of staged rows deleted, over all the batches picked.
        removed = staging.exec();
        generation.exec();
        // Applied records go for this batch alone. The caller's other batches lose their staging
        // and their running pages, but keep their stage and what they have applied.
        SQLite::Statement applied(db, "DELETE FROM retaguarda_applied WHERE batch_id = ?");
        applied.bind(1, batch.id);
        applied.exec();
        // Clears the reported progress too, so that a poll does not show the position of the
        // earlier run.
        SQLite::Statement reset(db, "UPDATE retaguarda_batches SET stage = 'reset', "
                                    "process_current = NULL, process_total = NULL, "
                                    "process_message = '' WHERE id = ?");
        reset.bind(1, batch.id);
        reset.exec();
    };
    // Set first because the callback does not run when the guard refuses, and the caller's number
    // would then keep an old value.
    removed = 0;
    // The false leaves the generation out of the check, so of two resets at the same time the
    // second is not refused because of the first. The caller's snapshot is outdated after this
    // call.
    return guardedWrite(store, batch, write, false);
}

RetaguardaWrite stageRetaguardaRows(SandboxStore &store, const RetaguardaBatch &batch,
                                    std::string_view table, const std::vector<StagingRow> &rows) {
    // All rows of the call are stored or none. With no rows it still runs the guard, and so
    // reports a reset.
    return guardedWrite(store, batch, [&](SQLite::Database &db) {
        // Replaces a row with the same index, so a page loaded twice, or two pages that overlap,
        // leave one row per record and the count checked at validation stays right.
        SQLite::Statement insert(db, "INSERT OR REPLACE INTO retaguarda_staging (batch_id, "
                                     "table_name, row_index, deleted, record) "
                                     "VALUES (?, ?, ?, ?, ?)");
        for (const auto &row : rows) {
            insert.bind(1, batch.id);
            insert.bind(2, std::string(table));
            insert.bind(3, row.index);
            insert.bind(4, row.deleted ? 1 : 0);
            insert.bind(5, row.record);
            insert.exec();
            // The statement is prepared once and has to be reset before the next row can be bound
            // to it.
            insert.reset();
        }
    });
}

std::int64_t stagedRowCount(SandboxStore &store, std::int64_t batchId, std::string_view table,
                            bool activeOnly) {
    return store.withReadDatabase([&](SQLite::Database &db) {
        // The last parameter switches the filter: with 0 the test "? = 0" is true for all rows and
        // deleted ones count too, with 1 only rows with deleted = 0 are left.
        SQLite::Statement query(db, "SELECT COUNT(*) FROM retaguarda_staging WHERE batch_id = ? "
                                    "AND table_name = ? AND (deleted = 0 OR ? = 0)");
        query.bind(1, batchId);
        query.bind(2, std::string(table));
        query.bind(3, activeOnly ? 1 : 0);
        query.executeStep();
        return query.getColumn(0).getInt64();
    });
}

std::vector<std::string> duplicateStagedValues(SandboxStore &store, std::int64_t batchId,
                                               std::string_view table, std::string_view field,
                                               int limit) {
    return store.withDatabase([&](SQLite::Database &db) {
        // Groups the active rows by the field's value. Codes 7, 7 and 9 give just 7; empty and
        // missing values are dropped, because '' fails the comparison and NULL does not satisfy
        // it. The values come in the order of their first row.
        SQLite::Statement query(
            db, "SELECT json_extract(record, ?3) AS value FROM retaguarda_staging "
                "WHERE batch_id = ?1 AND table_name = ?2 AND deleted = 0 "
                "GROUP BY value HAVING COUNT(*) > 1 AND value <> '' ORDER BY MIN(row_index) "
                "LIMIT ?4");
        query.bind(1, batchId);
        query.bind(2, std::string(table));
        // Builds a JSON path with the name in quotes, so that it is taken as one key: CODIGO
        // becomes $."CODIGO".
        query.bind(3, "$.\"" + std::string(field) + "\"");
        query.bind(4, limit);
        std::vector<std::string> values;
        while (query.executeStep())
            values.push_back(query.getColumn(0).getString());
        return values;
    });
}

RetaguardaWrite applyRetaguardaRows(SandboxStore &store, const RetaguardaBatch &batch,
                                    std::string_view table, std::string_view kind,
                                    const std::vector<std::string> &keyFields, std::int64_t first,
                                    std::int64_t count) {
    // The key is the field's value, or the JSON array of the fields' values (never a joined
    // text, which "a|b"+"c" and "a"+"b|c" would share); the names are the family's own.
    std::string key;
    // A missing field counts as an empty text, because legacy_key may not be NULL. For NUMERO and
    // EMPRESA the loop gives two COALESCE terms with a comma between them, ready to be arguments
    // of json_array.
    for (const auto &field : keyFields) {
        key += (key.empty() ? "" : ", ") + std::string("COALESCE(json_extract(record, '$.") +
               field + "'), '')";
    }
    // Without key fields the row's position is the key, so no two rows of a table replace each
    // other and a repeated page still hits the same keys.
    if (keyFields.empty())
        key = "CAST(row_index AS TEXT)";
    else if (keyFields.size() > 1)
        key = "json_array(" + key + ")";
    return guardedWrite(store, batch, [&](SQLite::Database &db) {
        // Copies inside the database, without loading the records here. Rows are taken by index,
        // so among equal keys the last one stays, and seq keeps the index for reading them back in
        // file order.
        SQLite::Statement insert(
            db, "INSERT OR REPLACE INTO retaguarda_applied (batch_id, kind, legacy_key, record, "
                "seq) SELECT batch_id, ?2, " +
                    key +
                    ", record, row_index FROM retaguarda_staging WHERE batch_id = ?1 AND "
                    "table_name = ?3 AND deleted = 0 ORDER BY row_index LIMIT ?5 OFFSET ?4");
        insert.bind(1, batch.id);
        insert.bind(2, std::string(kind));
        insert.bind(3, std::string(table));
        // Counts active rows to skip and is not a row index: if row 0 is deleted, first 0 begins
        // at row 1. With first 5000 and count 5000 the active rows 5001 to 10000 are copied.
        insert.bind(4, first);
        // This is the LIMIT, which stands before the OFFSET in the SQL although its number is
        // higher. SQLite takes a negative value as no limit.
        insert.bind(5, count);
        insert.exec();
    });
}

RetaguardaWrite applyRetaguardaRecord(SandboxStore &store, const RetaguardaBatch &batch,
                                      std::string_view kind, const std::string &key,
                                      const Json &record) {
    // Stores one record that comes from the caller and not from staging, under the same guard and
    // the same key rule as the copied ones.
    return guardedWrite(store, batch, [&](SQLite::Database &db) {
        // The sequence is fixed at 0, as there is no row index; records written this way are
        // ordered by key when read back.
        SQLite::Statement insert(db, "INSERT OR REPLACE INTO retaguarda_applied (batch_id, kind, "
                                     "legacy_key, record, seq) VALUES (?, ?, ?, ?, 0)");
        insert.bind(1, batch.id);
        insert.bind(2, std::string(kind));
        insert.bind(3, key);
        insert.bind(4, record.dump());
        insert.exec();
    });
}

Json retaguardaAppliedCounts(SandboxStore &store, std::int64_t batchId) {
    // Counts the rows as they are now. After a cleanup this is an empty object, while the summary
    // stored at completion keeps its numbers.
    return store.withDatabase([&](SQLite::Database &db) { return appliedCounts(db, batchId); });
}

std::vector<std::string> retaguardaApplied(SandboxStore &store, std::int64_t batchId,
                                           std::string_view kind) {
    return store.withDatabase([&](SQLite::Database &db) {
        // Follows the order of the legacy table. The key decides between equal sequences, as with
        // records stored by applyRetaguardaRecord.
        SQLite::Statement query(db, "SELECT record FROM retaguarda_applied WHERE batch_id = ? "
                                    "AND kind = ? ORDER BY seq, legacy_key");
        query.bind(1, batchId);
        query.bind(2, std::string(kind));
        std::vector<std::string> records;
        while (query.executeStep())
            records.push_back(query.getColumn(0).getString());
        return records;
    });
}

} // namespace sandbox
