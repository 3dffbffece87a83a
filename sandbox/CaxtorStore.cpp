/*
 * Keeps the caxtor batches, their records and the companies' tax groups in SQLite, in step with
 * the shared batch registry. startCaxtorBatch opens a batch; storing records, creating tax groups
 * and completing go through onOpenBatch, which checks the batch and applies the change in one
 * transaction. CaxtorRecords holds one request's records ready for binding, as positions in the
 * body where it can, so the body must stay unchanged until they are stored. createCaxtorTables has
 * to run before the rest, since it also brings older tables to the present columns. Functions that
 * take a SQLite::Database work inside the caller's withDatabase.
 */
#include "CaxtorStore.h"

#include "BatchRegistry.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <openssl/evp.h>

#include <array>

namespace sandbox {
namespace {

// The state of batchId for userId; another user's batch counts as missing, and an open batch of
// a company whose deployment was finalized takes nothing more.
CaxtorBatchState batchState(SQLite::Database &db, std::int64_t userId, std::int64_t batchId) {
    // A batch whose user_id has become NULL matches no user here and counts as missing for
    // everyone.
    SQLite::Statement query(db, "SELECT b.status, c.document FROM caxtor_batches b "
                                "JOIN caxtor_companies c ON c.id = b.company_id "
                                "WHERE b.id = ? AND b.user_id = ?");
    query.bind(1, batchId);
    query.bind(2, userId);
    if (!query.executeStep())
        return CaxtorBatchState::missing;
    // The table's CHECK allows just 'open' and 'completed', so anything else than open is
    // completed. This is tested before the deployment: a completed batch of a finalized company
    // answers completed. A batch closed by eraseCaxtorBatchData answers the same.
    if (query.getColumn(0).getString() != "open")
        return CaxtorBatchState::completed;
    return deploymentFinalizedFor(db, query.getColumn(1).getString()) ? CaxtorBatchState::finalized
                                                                      : CaxtorBatchState::open;
}

// Runs change(db) in one transaction when batchId is an open batch of userId.
template <typename F>
CaxtorBatchState onOpenBatch(SandboxStore &store, std::int64_t userId, std::int64_t batchId,
                             F &&change) {
    // The state is read in the same transaction as the change, so the batch cannot be completed or
    // its company finalized between the two. change must not begin a transaction of its own,
    // because SQLite does not nest them.
    return store.withDatabase([&](SQLite::Database &db) {
        SQLite::Transaction transaction(db);
        const auto state = batchState(db, userId, batchId);
        // In any other state the transaction ends without commit and is rolled back by its
        // destructor. The same happens when change throws, so a slice of records is stored whole
        // or not at all.
        if (state == CaxtorBatchState::open) {
            change(db);
            transaction.commit();
        }
        return state;
    });
}

// A record's identity, when it has a text legacy_id: its source table (its text, the JSON text
// of another value, "" when absent), its legacy_id and the digest of its whole text. A record
// sent again unchanged is the same one; two records sharing a legacy_id but differing in
// anything (a customer's two addresses) are two. Without a text legacy_id a record has no
// identity and is kept every time. Texts are bound as bytes and stored as text (CAST), since
// they are views of the body.
void bindIdentity(SQLite::Statement &statement, int first, const CaxtorRecords &records,
                  const CaxtorRecords::Record &record) {
    // The three NULLs must be bound explicitly: the statement is reused, and a reset keeps the old
    // bindings, so the previous record's identity would otherwise stick to this one.
    if (!record.keyed) {
        for (int i = 0; i < 3; ++i)
            statement.bind(first + i);
        return;
    }
    const auto bindText = [&](int index, std::string_view text) {
        // SQLite reads these bytes when the statement runs, so records and record must live and
        // stay unchanged until then. An absent source_table is an empty view with a non-null
        // pointer, so it is stored as '' and not as NULL, which would keep the unique index from
        // matching a resend.
        statement.bindNoCopy(index, text.data(), static_cast<int>(text.size()));
    };
    bindText(first, records.sourceTable(record));
    bindText(first + 1, records.legacyId(record));
    statement.bindNoCopy(first + 2, record.digest.data(), static_cast<int>(record.digest.size()));
}

// Records stored under the joined key "<source_table>|<legacy_id>" get the identity of their
// parts; the joined text goes (it made "a|b"+"c" and "a"+"b|c" one record).
void migrateJoinedKeys(SQLite::Database &db) {
    db.exec("ALTER TABLE caxtor_records ADD COLUMN source_table TEXT");
    db.exec("ALTER TABLE caxtor_records ADD COLUMN legacy_id TEXT");
    db.exec("ALTER TABLE caxtor_records ADD COLUMN record_sha256 BLOB");
    // A table from before the joined key has nothing to convert; its records keep NULL in the new
    // columns.
    if (!tableHasColumn(db, "caxtor_records", "legacy_key"))
        return;
    // SQLite refuses to drop a column that an index uses, so the index goes before legacy_key
    // does.
    db.exec("DROP INDEX IF EXISTS caxtor_records_by_key");
    SQLite::Statement keyed(
        db, "SELECT seq, kind, record FROM caxtor_records WHERE legacy_key IS NOT NULL");
    SQLite::Statement update(db, "UPDATE caxtor_records SET source_table = CAST(? AS TEXT), "
                                 "legacy_id = CAST(? AS TEXT), record_sha256 = ? WHERE seq = ?");
    // The updates run while the select is still stepping over the same table. They change neither
    // seq nor legacy_key, the columns the scan and its filter depend on, so each row is visited
    // once.
    while (keyed.executeStep()) {
        const auto text = keyed.getColumn(2).getString();
        // The stored text plays the part of the request body, so an old record gets its identity
        // by the same code as a new one and an unchanged resend will match it.
        CaxtorRecords record(text);
        // With exceptions off, text that does not parse becomes a discarded value, in which no
        // legacy_id is found; such a row keeps its text and gets a NULL identity.
        record.add(record.addList(keyed.getColumn(1).getString()),
                   nlohmann::ordered_json::parse(text, nullptr, false), text);
        bindIdentity(update, 1, record, record.lists().front().records.front());
        update.bind(4, keyed.getColumn(0).getInt64());
        update.exec();
        update.reset();
    }
    db.exec("ALTER TABLE caxtor_records DROP COLUMN legacy_key");
}

} // namespace

std::size_t CaxtorRecords::addList(std::string_view kind) {
    // Lists are not merged by kind; callers use the returned index, which counts up from 0 in the
    // order of the calls.
    lists_.push_back({std::string(kind), {}});
    return lists_.size() - 1;
}

void CaxtorRecords::add(std::size_t list, const nlohmann::ordered_json &record,
                        std::string_view text) {
    Record prepared;
    // The dumped form is what gets stored and digested, so spacing in the request does not matter,
    // while the order of the keys does.
    const auto dumped = record.dump();
    // {"a":1} sent exactly so is kept as a position in the body; { "a": 1 } dumps to a shorter
    // text and is copied. The bounds test keeps a text that lies outside body_ from being turned
    // into an offset.
    if (dumped == text && text.data() >= body_.data() &&
        text.data() + text.size() <= body_.data() + body_.size()) {
        prepared.textAt = std::size_t(text.data() - body_.data());
    } else {
        prepared.copied = true;
        // An offset rather than a pointer, since copies_ may move its bytes whenever it grows.
        prepared.textAt = copies_.size();
        copies_ += dumped;
    }
    prepared.textSize = dumped.size();
    const auto id = record.find("legacy_id");
    // A legacy_id that is a number or an empty text gives no identity, so such a record is stored
    // again each time it is sent.
    if (id != record.end() && id->is_string() && !id->get_ref<const std::string &>().empty()) {
        prepared.keyed = true;
        // Table and id are laid side by side in copies_ and told apart by their sizes, not by a
        // separator: "clientes" and "42" become "clientes42" with sizes 8 and 2. A separator could
        // occur inside either text and make two identities look alike.
        prepared.identityAt = copies_.size();
        if (const auto table = record.find("source_table"); table != record.end())
            copies_ += table->is_string() ? table->get_ref<const std::string &>() : table->dump();
        prepared.tableSize = static_cast<std::uint32_t>(copies_.size() - prepared.identityAt);
        copies_ += id->get_ref<const std::string &>();
        prepared.idSize =
            static_cast<std::uint32_t>(copies_.size() - prepared.identityAt - prepared.tableSize);
        unsigned int length = 0;
        // SHA-256 writes 32 bytes, which digest must have room for. The digest covers the whole
        // record, so changing one field under the same legacy_id makes another identity.
        EVP_Digest(dumped.data(), dumped.size(), prepared.digest.data(), &length, EVP_sha256(),
                   nullptr);
    }
    lists_[list].records.push_back(prepared);
}

std::string_view CaxtorRecords::text(const Record &record) const {
    // The view is good until the next add, which may move copies_; all records are added before
    // the first one is bound.
    return (record.copied ? std::string_view(copies_) : body_)
        .substr(record.textAt, record.textSize);
}

std::string_view CaxtorRecords::sourceTable(const Record &record) const {
    // Has a meaning just for a keyed record, as has legacyId: add sets the identity's position and
    // sizes for no other. bindIdentity tests keyed before it calls either.
    return std::string_view(copies_).substr(record.identityAt, record.tableSize);
}

std::string_view CaxtorRecords::legacyId(const Record &record) const {
    return std::string_view(copies_).substr(record.identityAt + record.tableSize, record.idSize);
}

void createCaxtorTables(SandboxStore &store) {
    store.withDatabase([](SQLite::Database &db) {
        // The registry's tables come first because starting, completing and erasing a batch use
        // them along with the family's own.
        createBatchRegistryTables(db);
        // IF NOT EXISTS leaves an older caxtor_records as it is, without the identity columns; the
        // column check further down finds that case.
        db.exec(R"sql(
            CREATE TABLE IF NOT EXISTS caxtor_companies (
                id INTEGER PRIMARY KEY,
                document_key TEXT NOT NULL UNIQUE,
                document TEXT NOT NULL,
                legacy_id TEXT NOT NULL,
                legal_name TEXT NOT NULL,
                trade_name TEXT NOT NULL,
                company TEXT NOT NULL,
                created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
            CREATE TABLE IF NOT EXISTS caxtor_batches (
                id INTEGER PRIMARY KEY,
                company_id INTEGER NOT NULL REFERENCES caxtor_companies(id) ON DELETE CASCADE,
                user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
                source_file TEXT NOT NULL,
                source_hash TEXT NOT NULL,
                import_profile TEXT NOT NULL,
                import_stock_quantity INTEGER NOT NULL,
                counts TEXT NOT NULL,
                status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'completed')),
                created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
                completed_at TEXT);
            CREATE TABLE IF NOT EXISTS caxtor_records (
                seq INTEGER PRIMARY KEY,
                batch_id INTEGER NOT NULL REFERENCES caxtor_batches(id) ON DELETE CASCADE,
                kind TEXT NOT NULL,
                record TEXT NOT NULL,
                source_table TEXT,
                legacy_id TEXT,
                record_sha256 BLOB);
            CREATE TABLE IF NOT EXISTS caxtor_tax_groups (
                id INTEGER PRIMARY KEY,
                company_id INTEGER NOT NULL REFERENCES caxtor_companies(id) ON DELETE CASCADE,
                name TEXT NOT NULL,
                UNIQUE (company_id, name));
        )sql");
        // A resumed batch receives every stage again; a resend is the same record, and the last
        // one received wins. Records stored before records had a key keep none.
        if (!tableHasColumn(db, "caxtor_records", "record_sha256")) {
            // One transaction for the whole migration: record_sha256 is the mark that it has run,
            // so a half-finished one that left this column behind would never be taken up again.
            SQLite::Transaction transaction(db);
            migrateJoinedKeys(db);
            transaction.commit();
        }
        // Has to follow the migration, as the index names columns that an older table lacks until
        // then. SQLite treats NULLs in a unique index as distinct, so records without identity
        // never collide. batch_id comes first, which lets the index also serve searches by batch.
        db.exec(R"sql(
            DROP INDEX IF EXISTS caxtor_records_by_batch;
            CREATE UNIQUE INDEX IF NOT EXISTS caxtor_records_by_identity
                ON caxtor_records (batch_id, kind, legacy_id, source_table, record_sha256);
        )sql");
    });
}

CaxtorStartResult startCaxtorBatch(SandboxStore &store, std::int64_t userId,
                                   const CaxtorStart &start) {
    return store.withDatabase([&](SQLite::Database &db) {
        SQLite::Transaction transaction(db);
        CaxtorStartResult result;
        // Tested before any write and in the same transaction, because registerBatch throws for a
        // finalized company. Returning without commit rolls back a transaction that has changed
        // nothing.
        if (deploymentFinalizedFor(db, start.document)) {
            result.refused = true;
            return result;
        }

        // "created" tells the caller that this is their first batch of the company, never
        // whether another user imported it.
        result.companyCreated = !documentImportedBy(db, start.document, userId);
        std::int64_t companyId = 0;
        const auto key = documentKey(start.document);
        SQLite::Statement findCompany(db, "SELECT id FROM caxtor_companies WHERE document_key = ?");
        findCompany.bind(1, key);
        // A company already known keeps the names and JSON of its first import; the values in
        // start do not update it.
        if (findCompany.executeStep()) {
            companyId = findCompany.getColumn(0).getInt64();
        } else {
            SQLite::Statement insert(
                db, "INSERT INTO caxtor_companies (document_key, document, legacy_id, legal_name, "
                    "trade_name, company) VALUES (?, ?, ?, ?, ?, ?)");
            insert.bind(1, key);
            insert.bind(2, start.document);
            insert.bind(3, start.legacyId);
            insert.bind(4, start.legalName);
            insert.bind(5, start.tradeName);
            insert.bind(6, start.companyJson);
            insert.exec();
            // Must be read before the next insert on this connection, which would replace the
            // value.
            companyId = db.getLastInsertRowid();
        }

        // An empty hash says nothing about the base, so each such start opens a new batch.
        if (!start.sourceHash.empty()) {
            // The open batch must match in company, user and hash. Another user's batch of the
            // same file is no duplicate, and neither is a completed one, so the same base can be
            // imported again after completion.
            SQLite::Statement findOpen(db, "SELECT id FROM caxtor_batches WHERE company_id = ? "
                                           "AND user_id = ? AND source_hash = ? "
                                           "AND status = 'open' ORDER BY id DESC LIMIT 1");
            findOpen.bind(1, companyId);
            findOpen.bind(2, userId);
            findOpen.bind(3, start.sourceHash);
            if (findOpen.executeStep()) {
                result.batchId = findOpen.getColumn(0).getInt64();
                result.duplicate = true;
                // Nothing is lost or added here: a company inserted above has no batches yet, so
                // this point is reached just for one that was already stored.
                transaction.commit();
                return result;
            }
        }

        SQLite::Statement insert(
            db, "INSERT INTO caxtor_batches (company_id, user_id, source_file, source_hash, "
                "import_profile, import_stock_quantity, counts) VALUES (?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, companyId);
        insert.bind(2, userId);
        insert.bind(3, start.sourceFile);
        insert.bind(4, start.sourceHash);
        insert.bind(5, start.importProfile);
        insert.bind(6, start.importStockQuantity ? 1 : 0);
        insert.bind(7, start.countsJson);
        insert.exec();
        // Status is left to the column default, 'open', which is what lets onOpenBatch accept the
        // new batch.
        result.batchId = db.getLastInsertRowid();
        // Has to come after documentImportedBy, which would otherwise count this very batch.
        // "caxtor" and the batch id together are the key by which completeCaxtorBatch and
        // eraseCaxtorBatchData find the registry row again. The legal name stands in when the
        // trade name is empty. If this call throws, the batch row above is rolled back with it.
        registerBatch(db, {"caxtor", result.batchId, start.document,
                           start.tradeName.empty() ? start.legalName : start.tradeName,
                           start.importProfile, batchRunning, userId});
        transaction.commit();
        return result;
    });
}

CaxtorBatchState storeCaxtorRecords(SandboxStore &store, std::int64_t userId, std::int64_t batchId,
                                    const CaxtorRecords &records) {
    return onOpenBatch(store, userId, batchId, [&](SQLite::Database &db) {
        // REPLACE takes the place of an earlier record with the same identity (none without a
        // legacy_id, whose identity is NULL); the record then counts as arrived now.
        SQLite::Statement insert(db, "INSERT OR REPLACE INTO caxtor_records (batch_id, kind, "
                                     "record, source_table, legacy_id, record_sha256) "
                                     "VALUES (?, ?, CAST(? AS TEXT), CAST(? AS TEXT), "
                                     "CAST(? AS TEXT), ?)");
        // Bound once for all records, as is the kind for each list: a reset clears the statement's
        // progress and leaves its bindings.
        insert.bind(1, batchId);
        for (const auto &list : records.lists()) {
            insert.bind(2, list.kind);
            for (const auto &record : list.records) {
                const auto text = records.text(record);
                // Bound without a copy, from the body or from copies_; records is const here, so
                // the bytes stay in place until exec has run.
                insert.bindNoCopy(3, text.data(), static_cast<int>(text.size()));
                bindIdentity(insert, 4, records, record);
                // A replaced record gets a new seq: with rows 1 and 2 stored, resending the first
                // removes row 1 and adds row 3, so caxtorRecords then lists it last.
                insert.exec();
                insert.reset();
            }
        }
    });
}

CaxtorBatchState createCaxtorTaxGroups(SandboxStore &store, std::int64_t userId,
                                       std::int64_t batchId) {
    return onOpenBatch(store, userId, batchId, [&](SQLite::Database &db) {
        // The company is taken from the batch, and UNIQUE (company_id, name) with OR IGNORE makes
        // repeated calls harmless: groups that another batch of the company created stay as they
        // are.
        SQLite::Statement insert(db, "INSERT OR IGNORE INTO caxtor_tax_groups (company_id, name) "
                                     "SELECT company_id, ? FROM caxtor_batches WHERE id = ?");
        insert.bind(2, batchId);
        for (const char *name : caxtorTaxGroupNames) {
            insert.bind(1, name);
            insert.exec();
            insert.reset();
        }
    });
}

CaxtorBatchState completeCaxtorBatch(SandboxStore &store, std::int64_t userId,
                                     std::int64_t batchId) {
    return onOpenBatch(store, userId, batchId, [&](SQLite::Database &db) {
        SQLite::Statement update(
            db, "UPDATE caxtor_batches SET status = 'completed', "
                "completed_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?");
        update.bind(1, batchId);
        update.exec();
        // Counts the stored rows, not the records received: 500 records with a legacy_id, sent
        // twice unchanged, count as 500. It runs in the transaction that closes the batch, so no
        // later slice can make the registry's number differ.
        SQLite::Statement records(db, "SELECT count(*) FROM caxtor_records WHERE batch_id = ?");
        records.bind(1, batchId);
        records.executeStep();
        setBatchStatus(db, "caxtor", batchId, batchCompleted, records.getColumn(0).getInt64());
    });
}

CompanyDataCounts caxtorBatchDataCounts(SQLite::Database &db, std::int64_t batchId) {
    // Items and payments travel inside their sale; every stock record moves stock once, an
    // entry once per item.
    SQLite::Statement query(db, R"sql(
        SELECT coalesce(sum(kind = 'sales'), 0),
               coalesce(sum(CASE WHEN kind = 'sales'
                                 THEN json_array_length(record, '$.items') END), 0),
               coalesce(sum(CASE WHEN kind = 'sales'
                                 THEN json_array_length(record, '$.payments') END), 0),
               coalesce(sum(CASE WHEN kind = 'stock-entries'
                                 THEN json_array_length(record, '$.items')
                                 WHEN kind IN ('stock-adjustments', 'opening-stock',
                                               'initial-stock') THEN 1 END), 0),
               coalesce(sum(kind = 'products'), 0)
        FROM caxtor_records WHERE batch_id = ?)sql");
    // A sale with 3 items and 2 payments adds 1, 3 and 2 to the first three numbers; an entry with
    // 4 items and one adjustment add 5 to the stock movements. sum gives NULL over no rows, so
    // coalesce turns an empty batch into zeros. A sale without an items member gives NULL, which
    // sum skips.
    query.bind(1, batchId);
    query.executeStep();
    // The values are assigned by position, so the order of the SELECT and that of the struct's
    // fields must change together.
    return {query.getColumn(0).getInt64(), query.getColumn(1).getInt64(),
            query.getColumn(2).getInt64(), query.getColumn(3).getInt64(),
            query.getColumn(4).getInt64()};
}

std::int64_t eraseCaxtorBatchData(SQLite::Database &db, std::int64_t batchId) {
    SQLite::Statement records(db, "DELETE FROM caxtor_records WHERE batch_id = ?");
    records.bind(1, batchId);
    // exec returns the rows this DELETE removed, and that is the function's result; the tax groups
    // deleted next are not part of it.
    const std::int64_t erased = records.exec();
    // The tax groups are set up once for the company and serve all its batches, whoever
    // imported them: they go with the last batch of the company that is not rolled back, and
    // the next import creates them again.
    SQLite::Statement groups(db, R"sql(
        DELETE FROM caxtor_tax_groups
        WHERE company_id = (SELECT company_id FROM caxtor_batches WHERE id = ?1)
          AND NOT EXISTS (SELECT 1 FROM caxtor_batches other
                          JOIN import_batches registered ON registered.source_type = 'caxtor'
                               AND registered.source_batch_id = other.id
                          WHERE other.company_id = caxtor_tax_groups.company_id
                            AND other.id <> ?1 AND registered.status <> 'rolled_back'))sql");
    // ?1 stands for the same batch in both places. It leaves this batch out of the search, so its
    // own registry status does not matter here. With batches 7 and 8, erasing 7 keeps the groups
    // while 8 is completed; once 7 is marked rolled_back, erasing 8 removes them.
    groups.bind(1, batchId);
    groups.exec();
    // An open batch takes nothing more: a new import of the same base starts a new batch.
    SQLite::Statement close(
        db,
        "UPDATE caxtor_batches SET status = 'completed', "
        "completed_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ? AND status = 'open'");
    // The test for 'open' keeps the completed_at of a batch that was completed earlier. The batch
    // and company rows themselves remain.
    close.bind(1, batchId);
    close.exec();
    return erased;
}

std::vector<std::string> caxtorRecords(SandboxStore &store, std::int64_t batchId,
                                       std::string_view kind) {
    return store.withDatabase([&](SQLite::Database &db) {
        // seq grows with arrival, so the records come back in the order in which they were last
        // received. An unknown batch or kind gives an empty vector.
        SQLite::Statement query(db, "SELECT record FROM caxtor_records WHERE batch_id = ? "
                                    "AND kind = ? ORDER BY seq");
        query.bind(1, batchId);
        query.bind(2, std::string(kind));
        std::vector<std::string> out;
        while (query.executeStep())
            out.push_back(query.getColumn(0).getString());
        return out;
    });
}

std::int64_t caxtorRecordCount(SandboxStore &store, std::int64_t batchId, std::string_view kind) {
    return store.withDatabase([&](SQLite::Database &db) {
        SQLite::Statement query(
            db, "SELECT count(*) FROM caxtor_records WHERE batch_id = ? AND kind = ?");
        query.bind(1, batchId);
        query.bind(2, std::string(kind));
        // count(*) yields one row even when nothing matches, so the column can be read without
        // testing the step; the result is then 0.
        query.executeStep();
        return query.getColumn(0).getInt64();
    });
}

std::optional<CaxtorBatch> caxtorBatch(SandboxStore &store, std::int64_t batchId) {
    return store.withDatabase([&](SQLite::Database &db) -> std::optional<CaxtorBatch> {
        SQLite::Statement query(
            db, "SELECT b.id, b.company_id, c.document, b.source_file, b.source_hash, "
                "b.import_profile, b.import_stock_quantity, b.status FROM caxtor_batches b "
                "JOIN caxtor_companies c ON c.id = b.company_id WHERE b.id = ?");
        query.bind(1, batchId);
        if (!query.executeStep())
            return std::nullopt;
        // Filled by position from the SELECT above. The last value is also true for a batch that
        // eraseCaxtorBatchData closed, so it says that the batch takes nothing more, not that its
        // records are still there.
        return CaxtorBatch{
            query.getColumn(0).getInt64(),    query.getColumn(1).getInt64(),
            query.getColumn(2).getString(),   query.getColumn(3).getString(),
            query.getColumn(4).getString(),   query.getColumn(5).getString(),
            query.getColumn(6).getInt() != 0, query.getColumn(7).getString() == "completed"};
    });
}

std::vector<std::string> caxtorTaxGroups(SandboxStore &store, std::int64_t companyId) {
    return store.withDatabase([&](SQLite::Database &db) {
        // Ordered by id, the order in which createCaxtorTaxGroups inserted the names; empty before
        // the first call for the company and after its groups were erased.
        SQLite::Statement query(
            db, "SELECT name FROM caxtor_tax_groups WHERE company_id = ? ORDER BY id");
        query.bind(1, companyId);
        std::vector<std::string> out;
        while (query.executeStep())
            out.push_back(query.getColumn(0).getString());
        return out;
    });
}

} // namespace sandbox
