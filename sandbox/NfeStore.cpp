#include "NfeStore.h"

#include "BatchRegistry.h"
#include "NfeSeed.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace sandbox {
namespace {

// These words are stored in nfe_batches.status, whose CHECK accepts just these three; a new status
// needs a change in the table, here and in statusFromName.
const char *statusName(NfeBatchStatus status) {
    switch (status) {
    case NfeBatchStatus::imported:
        return "imported";
    case NfeBatchStatus::finalized:
        return "finalized";
    case NfeBatchStatus::rolledBack:
        return "rolled_back";
    }
    return "imported";
}

// Any other text reads as imported; the column's CHECK leaves only "imported" itself to fall
// through.
NfeBatchStatus statusFromName(const std::string &name) {
    if (name == "finalized")
        return NfeBatchStatus::finalized;
    if (name == "rolled_back")
        return NfeBatchStatus::rolledBack;
    return NfeBatchStatus::imported;
}

// Puts a select list in front of a shared FROM fragment and, if given, an ordering after it. The
// pieces are joined as they are, so they must bring their own spaces.
std::string joined(const char *first, const char *second, const char *third = "") {
    std::string sql = first;
    return sql.append(second).append(third);
}

// The query must return one number and use the key as its first parameter. A count without GROUP
// BY gives a row even when nothing matches, so the step needs no test.
std::int64_t countOf(SQLite::Database &db, const std::string &sql, const std::string &key) {
    SQLite::Statement query(db, sql);
    query.bind(1, key);
    query.executeStep();
    return query.getColumn(0).getInt64();
}

// Products and participants of the issuer's notes, one row each (the first note that names
// it), that no batch of the company holds now.
constexpr const char *newProductsSql = R"sql(
    FROM w_nfe_item i JOIN w_nfe n ON n.id = i.nfe_id
    WHERE i.id IN (SELECT min(i2.id) FROM w_nfe_item i2 JOIN w_nfe n2 ON n2.id = i2.nfe_id
                   WHERE n2.emitente_key = ?1 GROUP BY i2.codigo)
      AND i.codigo NOT IN (SELECT p.codigo FROM nfe_batch_products p
                           JOIN nfe_batches b ON b.id = p.batch_id WHERE b.company_key = ?1))sql";
// The same ?1 stands for the issuer and the company, so one bind fills both places and ?2 stays
// free for the batch id. Batch status is not tested: a rollback deletes the batch's rows, which
// alone makes its products and participants new again.
constexpr const char *newParticipantsSql = R"sql(
    FROM w_nfe n
    WHERE n.id IN (SELECT min(id) FROM w_nfe WHERE emitente_key = ?1
                   GROUP BY participante_documento)
      AND n.participante_documento NOT IN (
          SELECT p.documento FROM nfe_batch_participants p
          JOIN nfe_batches b ON b.id = p.batch_id WHERE b.company_key = ?1))sql";

// Label for the batch registry. It expects at least one choice to be set, which the import handler
// has checked; with neither it would say participants.
const char *modeName(const NfeImportRequest &request) {
    if (request.products && request.participants)
        return "products_and_participants";
    return request.products ? "products" : "participants";
}

// Every NF-e batch is created here, with the number of rows the import brings.
std::int64_t createNfeBatch(SQLite::Database &db, std::int64_t userId,
                            const NfeImportRequest &request, const std::string &companyName,
                            std::int64_t rows) {
    SQLite::Statement insert(
        db, "INSERT INTO nfe_batches (company_key, company_document, company_name, user_id, "
            "with_products, with_participants) VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, nfeDocumentKey(request.companyDocument));
    insert.bind(2, request.companyDocument);
    insert.bind(3, companyName);
    insert.bind(4, userId);
    insert.bind(5, request.products ? 1 : 0);
    insert.bind(6, request.participants ? 1 : 0);
    insert.exec();
    const auto batchId = db.getLastInsertRowid();
    registerBatch(db, {nfeSourceType, batchId, request.companyDocument, companyName,
                       modeName(request), batchCompleted, userId});
    setBatchStatus(db, nfeSourceType, batchId, batchCompleted, rows);
    return batchId;
}

// Every status change of an NF-e batch goes through here; removedRows is what a rollback
// removed.
void setNfeBatchStatus(SQLite::Database &db, std::int64_t batchId, NfeBatchStatus status,
                       std::int64_t removedRows = 0) {
    // Writes the batch's own row first and then the registry. It opens no transaction, so the
    // caller must hold one for the two to change together.
    SQLite::Statement update(
        db, "UPDATE nfe_batches SET status = ?, "
            "status_changed_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?");
    update.bind(1, statusName(status));
    update.bind(2, batchId);
    update.exec();
    // The registry has no separate state for finalized: such a batch stays batchCompleted there,
    // and only nfe_batches tells the two apart.
    if (status == NfeBatchStatus::rolledBack)
        setBatchRolledBack(db, nfeSourceType, batchId, removedRows);
    else
        setBatchStatus(db, nfeSourceType, batchId, batchCompleted);
}

// Removes the batch's products and participants; returns how many rows that was.
std::int64_t removeBatchRows(SQLite::Database &db, std::int64_t batchId) {
    // The nfe_batches row itself stays, so a later request still finds the batch and learns that
    // it was rolled back.
    std::int64_t removed = 0;
    for (const char *sql : {"DELETE FROM nfe_batch_products WHERE batch_id = ?",
                            "DELETE FROM nfe_batch_participants WHERE batch_id = ?"}) {
        SQLite::Statement remove(db, sql);
        remove.bind(1, batchId);
        // exec returns the number of rows deleted, so 25 products and 12 participants add up to
        // 37.
        removed += remove.exec();
    }
    return removed;
}

// Runs change(db) in one transaction when batchId is an imported batch of userId whose
// company's deployment was not finalized: a finalized deployment keeps what it has.
template <typename F>
NfeBatchChange onImportedBatch(SandboxStore &store, std::int64_t userId, std::int64_t batchId,
                               F &&change) {
    return store.withDatabase([&](SQLite::Database &db) {
        SQLite::Transaction transaction(db);
        SQLite::Statement query(
            db, "SELECT status, company_document FROM nfe_batches WHERE id = ? AND user_id = ?");
        query.bind(1, batchId);
        query.bind(2, userId);
        if (!query.executeStep())
            return NfeBatchChange::missing;
        switch (statusFromName(query.getColumn(0).getString())) {
        case NfeBatchStatus::finalized:
            return NfeBatchChange::alreadyFinalized;
        case NfeBatchStatus::rolledBack:
            return NfeBatchChange::alreadyRolledBack;
        case NfeBatchStatus::imported:
            break;
        }
        if (deploymentFinalizedFor(db, query.getColumn(1).getString()))
            return NfeBatchChange::deploymentFinalized;
        change(db);
        transaction.commit();
        return NfeBatchChange::done;
    });
}

} // namespace

// Can run at every start: existing tables are kept and the notes are seeded only once.
void createNfeTables(SandboxStore &store) {
    store.withDatabase([](SQLite::Database &db) {
        // With IF NOT EXISTS, a column or constraint edited here does not reach a database that
        // already has the table.
        db.exec(R"sql(
            CREATE TABLE IF NOT EXISTS w_nfe (
                id INTEGER PRIMARY KEY,
                emitente_key TEXT NOT NULL,
                emitente TEXT NOT NULL,
                emitente_nome TEXT NOT NULL,
                numero INTEGER NOT NULL,
                serie INTEGER NOT NULL,
                emissao TEXT NOT NULL,
                participante_documento TEXT NOT NULL,
                participante_nome TEXT NOT NULL,
                participante_uf TEXT NOT NULL,
                participante_tipo TEXT NOT NULL CHECK (participante_tipo IN ('cliente', 'fornecedor')));
            CREATE INDEX IF NOT EXISTS w_nfe_by_emitente ON w_nfe (emitente_key);
            CREATE TABLE IF NOT EXISTS w_nfe_item (
                id INTEGER PRIMARY KEY,
                nfe_id INTEGER NOT NULL REFERENCES w_nfe(id) ON DELETE CASCADE,
                codigo TEXT NOT NULL,
                descricao TEXT NOT NULL,
                ncm TEXT NOT NULL,
                unidade TEXT NOT NULL,
                quantidade REAL NOT NULL,
                valor_unitario REAL NOT NULL,
                cfop TEXT NOT NULL,
                csosn TEXT NOT NULL,
                aliquota_icms TEXT NOT NULL,
                cod_pis TEXT NOT NULL,
                cod_cofins TEXT NOT NULL);
            CREATE INDEX IF NOT EXISTS w_nfe_item_by_nfe ON w_nfe_item (nfe_id);
            CREATE TABLE IF NOT EXISTS nfe_batches (
                id INTEGER PRIMARY KEY,
                company_key TEXT NOT NULL,
                company_document TEXT NOT NULL,
                company_name TEXT NOT NULL,
                user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
                with_products INTEGER NOT NULL,
                with_participants INTEGER NOT NULL,
                status TEXT NOT NULL DEFAULT 'imported'
                    CHECK (status IN ('imported', 'finalized', 'rolled_back')),
                created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
                status_changed_at TEXT);
            CREATE TABLE IF NOT EXISTS nfe_batch_products (
                id INTEGER PRIMARY KEY,
                batch_id INTEGER NOT NULL REFERENCES nfe_batches(id) ON DELETE CASCADE,
                codigo TEXT NOT NULL,
                descricao TEXT NOT NULL,
                ncm TEXT NOT NULL,
                unidade TEXT NOT NULL,
                valor_unitario REAL NOT NULL,
                cfop TEXT NOT NULL,
                csosn TEXT NOT NULL,
                aliquota_icms TEXT NOT NULL,
                cod_pis TEXT NOT NULL,
                cod_cofins TEXT NOT NULL);
            CREATE INDEX IF NOT EXISTS nfe_batch_products_by_batch ON nfe_batch_products (batch_id);
            CREATE TABLE IF NOT EXISTS nfe_batch_participants (
                id INTEGER PRIMARY KEY,
                batch_id INTEGER NOT NULL REFERENCES nfe_batches(id) ON DELETE CASCADE,
                documento TEXT NOT NULL,
                nome TEXT NOT NULL,
                uf TEXT NOT NULL,
                tipo TEXT NOT NULL);
            CREATE INDEX IF NOT EXISTS nfe_batch_participants_by_batch
                ON nfe_batch_participants (batch_id);
        )sql");
        // The count and the seeding share a transaction, so a seeding that fails midway leaves
        // w_nfe empty and the next start tries again.
        SQLite::Transaction transaction(db);
        if (db.execAndGet("SELECT count(*) FROM w_nfe").getInt64() == 0)
            seedNfeTable(db);
        transaction.commit();
    });
}

// Gives no value for an issuer without notes. Otherwise it counts distinct products and
// participants, then those already held by the company's batches, and finally groups the items by
// tax.
std::optional<NfeScan> scanNfe(SandboxStore &store, const std::string &companyDocument) {
    const std::string key = nfeDocumentKey(companyDocument);
    return store.withDatabase([&](SQLite::Database &db) -> std::optional<NfeScan> {
        NfeScan scan;
        scan.participants = countOf(
            db, "SELECT count(DISTINCT participante_documento) FROM w_nfe WHERE emitente_key = ?",
            key);
        // Every note names a participant, as the column is NOT NULL, so zero participants means
        // the issuer has no notes.
        if (scan.participants == 0)
            return std::nullopt;
        scan.products = countOf(db,
                                "SELECT count(DISTINCT i.codigo) FROM w_nfe_item i "
                                "JOIN w_nfe n ON n.id = i.nfe_id WHERE n.emitente_key = ?",
                                key);
        // Imported and finalized batches both count here; a rolled-back one has no rows left to
        // count.
        scan.existingProducts = countOf(db,
                                        "SELECT count(DISTINCT p.codigo) FROM nfe_batch_products p "
                                        "JOIN nfe_batches b ON b.id = p.batch_id "
                                        "WHERE b.company_key = ?",
                                        key);
        scan.existingParticipants =
            countOf(db,
                    "SELECT count(DISTINCT p.documento) FROM nfe_batch_participants p "
                    "JOIN nfe_batches b ON b.id = p.batch_id WHERE b.company_key = ?",
                    key);

        // A product counts once in each combination it was sold under, so the totals can exceed
        // the number of products: a taxed item sold in SP to a person and to a company appears
        // under CSOSN 102 and 101. The columns after products DESC settle ties, which keeps the
        // order stable.
        SQLite::Statement profiles(
            db, "SELECT i.cfop, i.csosn, i.aliquota_icms, i.cod_pis, i.cod_cofins, "
                "count(DISTINCT i.codigo) AS products FROM w_nfe_item i "
                "JOIN w_nfe n ON n.id = i.nfe_id WHERE n.emitente_key = ? "
                "GROUP BY 1, 2, 3, 4, 5 ORDER BY products DESC, 1, 2, 3, 4, 5");
        profiles.bind(1, key);
        while (profiles.executeStep()) {
            scan.taxProfiles.push_back(
                {profiles.getColumn(0).getString(), profiles.getColumn(1).getString(),
                 profiles.getColumn(2).getString(), profiles.getColumn(3).getString(),
                 profiles.getColumn(4).getString(), profiles.getColumn(5).getInt64()});
        }
        return scan;
    });
}

// Checks first, counts next, writes last: every refusal returns before the first insert. The
// success path leaves outcome as NfeImportResult initialises it.
NfeImportResult importNfe(SandboxStore &store, std::int64_t userId,
                          const NfeImportRequest &request) {
    const std::string key = nfeDocumentKey(request.companyDocument);
    return store.withDatabase([&](SQLite::Database &db) {
        SQLite::Transaction transaction(db);
        NfeImportResult result;
        // Comes before the issuer lookup, so a finalized deployment is reported even when the
        // document has no notes.
        if (deploymentFinalizedFor(db, request.companyDocument)) {
            result.outcome = NfeImportResult::Outcome::deploymentFinalized;
            return result;
        }

        // The name comes from the issuer's earliest row, which fixes the choice if its notes carry
        // different names.
        SQLite::Statement issuer(db, "SELECT emitente_nome FROM w_nfe WHERE emitente_key = ? "
                                     "ORDER BY id LIMIT 1");
        issuer.bind(1, key);
        if (!issuer.executeStep()) {
            result.outcome = NfeImportResult::Outcome::unknownIssuer;
            return result;
        }
        const std::string companyName = issuer.getColumn(0).getString();

        if (request.products)
            result.products =
                countOf(db, (std::string("SELECT count(*) ") + newProductsSql).c_str(), key);
        if (request.participants)
            result.participants =
                countOf(db, (std::string("SELECT count(*) ") + newParticipantsSql).c_str(), key);
        // Only the chosen kinds were counted, and one new row of either is enough. For the
        // supermarket, a first import of both brings 25 + 12 rows, and repeating it ends here.
        if (result.products == 0 && result.participants == 0) {
            result.outcome = NfeImportResult::Outcome::nothingNew;
            return result;
        }

        // The batch row must exist before the copies, which need its id. It holds no products or
        // participants yet, so the copies below select the same rows that were just counted.
        result.batchId =
            createNfeBatch(db, userId, request, companyName, result.products + result.participants);
        if (request.products) {
            // The tax fields and price come from the lowest item id of each code, so a product
            // sold under several tax combinations keeps those of its first sale.
            SQLite::Statement copy(
                db, joined("INSERT INTO nfe_batch_products (batch_id, codigo, descricao, ncm, "
                           "unidade, valor_unitario, cfop, csosn, aliquota_icms, cod_pis, "
                           "cod_cofins) SELECT ?2, i.codigo, i.descricao, i.ncm, i.unidade, "
                           "i.valor_unitario, i.cfop, i.csosn, i.aliquota_icms, i.cod_pis, "
                           "i.cod_cofins ",
                           newProductsSql, " ORDER BY i.id"));
            // Numbered parameters matter here: ?2 comes first in the text, yet the key is still 1
            // and the batch id 2.
            copy.bind(1, key);
            copy.bind(2, result.batchId);
            copy.exec();
        }
        if (request.participants) {
            SQLite::Statement copy(
                db, joined("INSERT INTO nfe_batch_participants (batch_id, documento, nome, uf, "
                           "tipo) SELECT ?2, n.participante_documento, n.participante_nome, "
                           "n.participante_uf, n.participante_tipo ",
                           newParticipantsSql, " ORDER BY n.id"));
            copy.bind(1, key);
            copy.bind(2, result.batchId);
            copy.exec();
        }
        transaction.commit();
        return result;
    });
}

NfeBatchChange finalizeNfeBatch(SandboxStore &store, std::int64_t userId, std::int64_t batchId) {
    return onImportedBatch(store, userId, batchId, [&](SQLite::Database &db) {
        setNfeBatchStatus(db, batchId, NfeBatchStatus::finalized);
    });
}

NfeBatchChange rollbackNfeBatch(SandboxStore &store, std::int64_t userId, std::int64_t batchId) {
    return onImportedBatch(store, userId, batchId, [&](SQLite::Database &db) {
        setNfeBatchStatus(db, batchId, NfeBatchStatus::rolledBack, removeBatchRows(db, batchId));
    });
}

// For a batch with 25 products and 12 participants this reports 25, while eraseNfeBatchData
// returns 37 for the same batch.
CompanyDataCounts nfeBatchDataCounts(SQLite::Database &db, std::int64_t batchId) {
    // Participants have no key of their own in the counts; they go with the products.
    SQLite::Statement query(db, "SELECT count(*) FROM nfe_batch_products WHERE batch_id = ?");
    query.bind(1, batchId);
    query.executeStep();
    CompanyDataCounts counts;
    counts.products = query.getColumn(0).getInt64();
    return counts;
}

// Unlike rollbackNfeBatch, it tests neither the batch's status nor the deployment, so a finalized
// batch is emptied and marked as rolled back too. It works on the caller's connection and opens no
// transaction, leaving the commit to the caller.
std::int64_t eraseNfeBatchData(SQLite::Database &db, std::int64_t batchId) {
    const auto removed = removeBatchRows(db, batchId);
    setNfeBatchStatus(db, batchId, NfeBatchStatus::rolledBack, removed);
    return removed;
}

// Gives no value for an unknown id. A rolled-back batch is still found, with both counts at zero.
std::optional<NfeBatch> nfeBatch(SandboxStore &store, std::int64_t batchId) {
    return store.withDatabase([&](SQLite::Database &db) -> std::optional<NfeBatch> {
        // Each count has its own subquery; joining both tables would multiply them, 25 products by
        // 12 participants giving 300 rows. The column order must follow the members of NfeBatch,
        // which is filled by position.
        SQLite::Statement query(
            db, "SELECT b.id, b.company_document, b.company_name, b.status, "
                "(SELECT count(*) FROM nfe_batch_products WHERE batch_id = b.id), "
                "(SELECT count(*) FROM nfe_batch_participants WHERE batch_id = b.id) "
                "FROM nfe_batches b WHERE b.id = ?");
        query.bind(1, batchId);
        if (!query.executeStep())
            return std::nullopt;
        return NfeBatch{
            query.getColumn(0).getInt64(),  query.getColumn(1).getString(),
            query.getColumn(2).getString(), statusFromName(query.getColumn(3).getString()),
            query.getColumn(4).getInt64(),  query.getColumn(5).getInt64()};
    });
}

} // namespace sandbox
