/*
 * Serves eight POST endpoints that carry a legacy base from a read upload to a completed batch. No
 * progress is kept in memory between calls: each handler loads the batch row again, checks its
 * stage, and moves it on through started, reset, validated and processed before the status becomes
 * completed. Long work is cut into slices that are written one by one, and the answer carries the
 * cursor for the caller's next page. Writes to the batch's rows and stage go through store
 * functions that check the batch once more in their own transaction, and written() turns a refusal
 * into the HTTP answer.
 */
#include "RetaguardaStaging.h"

#include "BatchRegistry.h"
#include "DbaseReader.h"
#include "Envelope.h"
#include "RetaguardaRequest.h"
#include "RetaguardaScan.h"
#include "RetaguardaStore.h"
#include "RetaguardaUpload.h"
#include "TokenCheck.h"

#include <algorithm>
#include <chrono>
#include <thread>

// The staging area "importar_retaguarda": a batch is started from a read upload, its staging
// reset, the found tables loaded in pages, validated, processed over a cursor and completed.
// Pages stop early at max_seconds and answer where they got to.
namespace {

using sandbox::Json;
using Clock = std::chrono::steady_clock;

// The endpoint names are appended to this text as they are, so the closing slash has to stay.
constexpr const char *prefix = "/api/base-import/retaguarda/staging/";
// Compared character for character with movement_confirmation, and only when the profile is
// with_movements.
constexpr const char *movementPhrase = "NYCNLOUF FPWTXQDJEL";
// The processing cursor: four ranges of registrations, then one step per product movement.
constexpr std::int64_t movementsStart = 40000;
// The width turns an offset into a range by whole division: 40000 / 10000 gives the ranges 0 to 3,
// and the offset 25000 falls in range 2.
constexpr std::int64_t stageWidth = 10000;

// The applied kinds of the registration ranges of the cursor: table, kind, key fields.
struct Apply {
    // The name under which the rows were staged; it has to match what the table endpoint wrote.
    const char *table;
    // The name the applied rows are stored and counted under. Two entries with the same kind would
    // share one key space and replace each other's rows.
    const char *kind;
    // Fields of the staged record that make up its key. Rows of one batch and kind with equal keys
    // end up as a single applied row, the last one read.
    std::vector<std::string> keys;
};
// Range 1 of the cursor. The entries are applied from left to right, and a refused write leaves
// out the rest.
const std::vector<Apply> groupsStage = {{"grupos", "groups", {"CODIGO"}},
                                        {"subgrupos", "subgroups", {"CODIGO"}}};
// Range 2 of the cursor. The codes of operador are not in uniqueCodes, so repeated operators pass
// validation and the later row replaces the earlier one here.
const std::vector<Apply> participantsStage = {{"clientes", "customers", {"CODIGO"}},
                                              {"fornece", "suppliers", {"CODIGO"}},
                                              {"vendedor", "salespeople", {"CODIGO"}},
                                              {"operador", "operators", {"CODIGO"}}};
// Codes that must be unique among the active records of their table.
const std::pair<const char *, const char *> uniqueCodes[] = {
    {"produtos", "CODIGO"}, {"grupos", "CODIGO"},  {"subgrupos", "CODIGO"},
    {"clientes", "CODIGO"}, {"fornece", "CODIGO"}, {"vendedor", "CODIGO"}};

// A page's work in up to this many slices, so the status polls see it advance.
constexpr int slowSlices = 10;

// The time budget of one request. The work loops do a slice, then rest, then ask late(), so a page
// with work left moves forward by at least one slice however small max_seconds is.
struct Page {
    // A steady clock keeps the budget right when the system time is changed during a page.
    Clock::time_point deadline;
    int slowMs = 0;                     // the --slow-pages-ms option
    std::chrono::milliseconds pause{0}; // after each slice

    // Spreads the option's pause over the slices of this page.
    void slice(std::int64_t slices) {
        // A page without work has zero or fewer slices, and the lower bound of 1 prevents a
        // division by zero. With slowMs 2000 and 10 slices each pause is 200 ms; with slowMs 5
        // whole division gives 0 and rest() does not sleep.
        pause = std::chrono::milliseconds(slowMs / std::max<std::int64_t>(1, slices));
    }
    // Tells the loop to stop between slices; a slice already being written is not interrupted.
    bool late() const { return Clock::now() >= deadline; }
    void rest() const {
        // A zero pause skips the call altogether, which is the case whenever the slow option is 0.
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
};

// max_seconds of the request (default 20, at most 300) and the configured slowness.
std::optional<Page> readPage(const SandboxContext &context, const Json &body,
                             httplib::Response &res) {
    // Stands when the field is absent. A field that is present but is null, text, zero or negative
    // is refused instead of falling back to this.
    double seconds = 20;
    if (const auto it = body.find("max_seconds"); it != body.end()) {
        if (!it->is_number() || it->get<double>() <= 0) {
            sandbox::sendFailure(res, 422, "O campo max_seconds deve ser um numero positivo.");
            return std::nullopt;
        }
        // The cap is applied before the conversion to whole milliseconds, so a huge number cannot
        // overflow the cast: 1e30 becomes 300 seconds, or 300000 ms.
        seconds = std::min(it->get<double>(), 300.0);
    }
    Page page;
    // The budget runs from here, so opening the table file counts against it too. Fractions of a
    // second survive: 1.5 becomes 1500 ms.
    page.deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
    page.slowMs = context.options.slowPagesMs;
    return page;
}

// The reading the batch was started from.
Json readingOf(SandboxContext &context, const sandbox::RetaguardaBatch &batch) {
    // Looks the upload up under the batch's owner. A missing upload gives an empty object and
    // unparsable text a discarded value instead of an exception; for both, count() answers 0 and
    // found() answers false.
    const auto upload = sandbox::retaguardaUpload(context.store, batch.userId, batch.uploadId);
    return upload ? Json::parse(upload->scanJson, nullptr, false) : Json::object();
}

// Reads one number of a table's entry in the reading. A missing "tables" object, table or key
// counts as 0, so callers can add up the results without further checks.
std::int64_t count(const Json &reading, const char *table, const char *key) {
    const auto tables = reading.find("tables");
    if (tables == reading.end() || !tables->contains(table))
        return 0;
    return (*tables)[table].value(key, std::int64_t(0));
}

// A table the scan found but could not read carries an "error" and counts as not found, so
// validation expects no rows of it.
bool found(const Json &reading, const char *table) {
    const auto tables = reading.find("tables");
    return tables != reading.end() && tables->contains(table) &&
           (*tables)[table].value("found", false) && !(*tables)[table].contains("error");
}

// Answers a write that did not happen; true when it did.
bool written(sandbox::RetaguardaWrite write, httplib::Response &res) {
    // Both refusals have their answer sent here, so a caller just returns on false. A changed
    // batch gets 409 because the step can be begun again; a finalized deployment gets 422.
    switch (write) {
    case sandbox::RetaguardaWrite::done:
        return true;
    case sandbox::RetaguardaWrite::changed:
        sandbox::sendFailure(res, 409,
                             "O lote mudou durante esta etapa (staging reiniciado, empresa "
                             "limpa ou lote concluido). Recomece a etapa.");
        return false;
    case sandbox::RetaguardaWrite::finalized:
        sandbox::sendFailure(res, 422, sandbox::deploymentFinalizedMessage);
        return false;
    }
    return false;
}

// The caller's running batch named by batch_id (and source_dir when asked); otherwise answers.
std::optional<sandbox::RetaguardaBatch> openBatch(SandboxContext &context, const Json &body,
                                                  httplib::Response &res, const SandboxUser &user,
                                                  bool checkSource = true) {
    // The checks run from existence to owner, status, deployment and folder, and the first one
    // that fails sends the answer. The two status endpoints do not come through here, so a
    // completed batch can still be polled.
    const auto batchId = sandbox::requireInteger(body, "batch_id", res);
    if (!batchId)
        return std::nullopt;
    auto batch = sandbox::retaguardaBatch(context.store, *batchId);
    // A batch of another user gets the same answer as one that does not exist, so the reply does
    // not reveal which ids are taken.
    if (!batch || batch->userId != user.id) {
        sandbox::sendFailure(res, 404, "Lote nao encontrado.");
        return std::nullopt;
    }
    // Completion closes the batch for the steps that write, reset included; to load the base again
    // the caller has to start a new batch.
    if (batch->status == "completed") {
        sandbox::sendFailure(res, 422, "Lote ja finalizado.");
        return std::nullopt;
    }
    // Every write checks it again in its own transaction; this answers before any other check.
    if (context.store.withDatabase([&](SQLite::Database &db) {
            // The company is the one stored at the start of the batch, not one named by the
            // request.
            return sandbox::deploymentFinalizedFor(db, batch->companyDocument);
        })) {
        sandbox::sendFailure(res, 422, sandbox::deploymentFinalizedMessage);
        return std::nullopt;
    }
    // Ties the call to the folder the batch was started from, so that a client holding an old
    // batch_id cannot mix two bases.
    if (checkSource && sandbox::textField(body, "source_dir") != batch->sourceDir) {
        sandbox::sendFailure(res, 422, "source_dir nao confere com o lote.");
        return std::nullopt;
    }
    // This is a snapshot. Its generation is what later writes are compared with, so a reset that
    // comes after this point makes them answer "changed".
    return batch;
}

// The profile is fixed when the batch starts and decides which records are applied. A client that
// sends the other one is stopped here instead of getting a result it did not ask for.
bool sameProfile(const Json &body, const sandbox::RetaguardaBatch &batch, httplib::Response &res) {
    if (sandbox::textField(body, "import_profile") != batch.importProfile) {
        sandbox::sendFailure(res, 422, "import_profile nao confere com o lote.");
        return false;
    }
    return true;
}

void handleStart(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                 const SandboxUser &user) {
    // Nothing is stored for the batch until all checks have passed; the one earlier write saves a
    // scan that the upload did not have yet.
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    // Each field is read only if the one before it was good. The helpers send their own 422, so
    // reading on after a failure would write a second answer over the first.
    const auto sourceDir = sandbox::requireText(*body, "source_dir", res);
    const auto sourceHash =
        sourceDir ? sandbox::requireText(*body, "source_hash", res) : std::nullopt;
    const auto profile =
        sourceHash ? sandbox::requireText(*body, "import_profile", res) : std::nullopt;
    if (!profile)
        return;
    if (*profile != "with_movements" && *profile != "without_movements") {
        sandbox::sendFailure(
            res, 422, "O campo import_profile deve ser with_movements ou without_movements.");
        return;
    }
    // The same chain goes on for the second group of fields. A single test of the last value is
    // enough, since it is empty as soon as one of the earlier ones is.
    const auto stock = sandbox::requireFlag(*body, "import_stock_quantity", res);
    const auto phrase =
        stock ? sandbox::requireText(*body, "movement_confirmation", res) : std::nullopt;
    const auto principal =
        phrase ? sandbox::requireText(*body, "principal_legacy_id", res) : std::nullopt;
    if (!principal)
        return;
    // An empty list passes this check, because all_of is true for no entries. It is refused
    // further down if the reading names at least one company.
    const auto resolution = body->find("company_resolution");
    if (resolution == body->end() || !resolution->is_array() ||
        !std::all_of(resolution->begin(), resolution->end(),
                     [](const Json &entry) { return entry.is_object(); })) {
        sandbox::sendFailure(res, 422, "O campo company_resolution deve ser uma lista de objetos.");
        return;
    }

    // Finds the caller's own finished uploads only; an unfinished one, or one whose folder was
    // released, gets this 404 as well.
    auto upload = sandbox::retaguardaUploadBySource(context.store, user.id, *sourceDir);
    if (!upload) {
        sandbox::sendFailure(res, 404,
                             "Pasta da retaguarda nao encontrada. Envie a base novamente.");
        return;
    }
    // The hash shows that the client decided on the base that is stored now, and not on an earlier
    // reading of it.
    if (*sourceHash != upload->sourceHash) {
        sandbox::sendFailure(res, 422,
                             "source_hash nao confere com a base enviada. Leia a pasta "
                             "novamente.");
        return;
    }
    // The reading has to be saved with the upload and not just used here: validate and process
    // fetch it again through readingOf and measure the staged rows against it.
    if (upload->scanJson.empty()) {
        upload->scanJson = sandbox::scanRetaguardaFolder(context.store, upload->sourceDir,
                                                         upload->sourceDir, upload->sourceHash)
                               .dump();
        sandbox::saveRetaguardaUpload(context.store, *upload);
    }
    const auto reading = Json::parse(upload->scanJson);
    // A missing flag counts as false. The user is shown the first blocker, or a general text when
    // the scan listed none.
    if (reading.value("can_import_registrations", false) != true) {
        const auto &blockers = reading["blockers"];
        sandbox::sendFailure(res, 422,
                             "Importacao bloqueada: " + (blockers.empty()
                                                             ? std::string("base sem cadastros.")
                                                             : blockers[0].get<std::string>()));
        return;
    }
    const bool movements = *profile == "with_movements";
    // Without movements the phrase is not compared with anything, though the field itself is still
    // asked for above.
    if (movements && *phrase != movementPhrase) {
        sandbox::sendFailure(res, 422, "Confirmacao de movimento invalida.");
        return;
    }
    // A base can be good for registrations and yet not for movements; such a base can still be
    // started as without_movements.
    if (movements && reading.value("can_import_movements", false) != true) {
        sandbox::sendFailure(res, 422, "Movimentos nao liberados para esta base.");
        return;
    }

    // Every company of the reading must come back confirmed, under an issuer the back-office
    // knows; the batch belongs to the main company's.
    sandbox::RetaguardaBatchStart start;
    const auto &candidates = reading["company_candidates"];
    // With no company candidates the batch belongs to the main company of the reading. The loop
    // and the check of the principal are then skipped, so principal_legacy_id is stored as sent.
    if (candidates.empty()) {
        const auto main = reading.value("main_company", Json::object());
        start.companyDocument = main.value("document", "");
        start.companyName = main.value("legal_name", "");
    }
    bool principalFound = false;
    for (const auto &candidate : candidates) {
        const auto legacyId = candidate.value("legacy_id", "");
        // Takes the first entry with this legacy_id, so a repeated one further down the list has
        // no effect.
        const auto entry = std::find_if(resolution->begin(), resolution->end(), [&](const Json &e) {
            return sandbox::textField(e, "legacy_id") == legacyId;
        });
        // Only the JSON value true confirms a company. A missing key gives null, and neither the
        // text "true" nor the number 1 equals it.
        if (entry == resolution->end() || entry->value("confirmed", Json()) != true) {
            sandbox::sendFailure(res, 422, "Confirme a empresa " + legacyId + " do CADEMP.");
            return;
        }
        const auto document = sandbox::trimmedText(sandbox::textField(*entry, "document"));
        // The lookup compares digits alone, so a document typed with or without punctuation finds
        // the same issuer.
        const auto issuer = sandbox::retaguardaIssuer(context.store, document);
        if (!issuer) {
            sandbox::sendFailure(res, 422,
                                 "Emitente nao encontrado no w_nfe.emitente para a "
                                 "empresa " +
                                     legacyId + " (" + document + ").");
            return;
        }
        // Document and name are taken from the issuer's row and not from the request, so the batch
        // carries the stored spelling: 11222333000181 is kept as 11.222.333/0001-81.
        if (legacyId == *principal) {
            principalFound = true;
            start.companyDocument = (*issuer)["document"].get<std::string>();
            start.companyName = (*issuer)["legal_name"].get<std::string>();
        }
    }
    // Reached when all companies are confirmed but none of them has the legacy_id chosen as
    // principal; without this check the batch would have an empty company.
    if (!candidates.empty() && !principalFound) {
        sandbox::sendFailure(res, 422, "Escolha a matriz/principal entre as empresas do CADEMP.");
        return;
    }

    start.userId = user.id;
    start.uploadId = upload->uploadId;
    start.sourceDir = upload->sourceDir;
    start.sourceHash = upload->sourceHash;
    start.importProfile = *profile;
    start.importStockQuantity = *stock;
    start.principalLegacyId = *principal;
    // Keeps the list as the client sent it, including entries for companies that the reading does
    // not name.
    start.companyResolutionJson = resolution->dump();
    // No id comes back when the company's deployment is already finalized. That is tested in the
    // transaction of the insert, so it cannot change between the test and the new row.
    const auto batchId = sandbox::createRetaguardaBatch(context.store, start);
    if (!batchId) {
        sandbox::sendFailure(res, 422, sandbox::deploymentFinalizedMessage);
        return;
    }
    sandbox::sendJson(
        res, 200,
        Json{
            {"ok", true},
            {"batch_id", *batchId},
            {"status", "running"},
            {"company", {{"document", start.companyDocument}, {"legal_name", start.companyName}}}});
}

void handleReset(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                 const SandboxUser &user) {
    // Works from each stage of a running batch, also after validation or processing, and takes it
    // back to the point where tables can be loaded.
    const auto body = sandbox::readObjectBody(req, res);
    const auto batch = body ? openBatch(context, *body, res, user) : std::nullopt;
    if (!batch)
        return;
    // The count covers staged rows only, and includes those of the caller's other running batches
    // of the same folder, which the reset clears too.
    std::int64_t cleared = 0;
    if (!written(sandbox::resetRetaguardaStaging(context.store, *batch, cleared), res))
        return;
    sandbox::sendJson(res, 200, Json{{"ok", true}, {"batch_id", batch->id}, {"cleared", cleared}});
}

void handleTable(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                 const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    const auto batch = body ? openBatch(context, *body, res, user) : std::nullopt;
    if (!batch)
        return;
    // Rows may be loaded only between a reset and a validation. Otherwise the counts and codes
    // that validate approved could change afterwards; a new reset opens the loading again.
    if (batch->stage != "reset") {
        sandbox::sendFailure(res, 422,
                             batch->stage == "started"
                                 ? "Staging nao preparado: chame reset antes de carregar."
                                 : "Staging ja validado para este lote.");
        return;
    }
    const auto tableName = sandbox::requireText(*body, "table", res);
    if (!tableName)
        return;
    // The file is looked up by the name in the table list and not by the text of the request. An
    // unknown table and a table absent from the folder get the same answer.
    const auto *table = sandbox::retaguardaTable(*tableName);
    const auto file =
        table ? sandbox::retaguardaTableFile(batch->sourceDir, table->name) : std::nullopt;
    if (!file) {
        sandbox::sendFailure(res, 422, "Tabela nao encontrada no pacote: " + *tableName + ".");
        return;
    }
    const auto offset = sandbox::requireInteger(*body, "offset", res);
    const auto limit = offset ? sandbox::requireInteger(*body, "limit", res) : std::nullopt;
    if (!limit)
        return;
    // The upper limit bounds how many records one request can ask for; larger tables are loaded by
    // following next_offset.
    if (*offset < 0 || *limit < 1 || *limit > 50000) {
        sandbox::sendFailure(res, 422, "offset deve ser 0 ou mais e limit de 1 a 50000.");
        return;
    }
    // Only an explicit false leaves deleted records out. Validation expects active and deleted
    // rows together, so a table that has deleted records passes there only if they were loaded
    // too.
    const auto deletedToo = body->value("include_deleted", Json(true)) != false;
    auto page = readPage(context, *body, res);
    if (!page)
        return;

    std::optional<sandbox::DbaseReader> reader;
    try {
        // Opening the file may throw on a damaged table. The optional lets the reader live on
        // after the try block, and the failure becomes a 422 that names the table.
        reader.emplace(*file);
    } catch (const std::exception &e) {
        sandbox::sendFailure(res, 422, "Tabela " + *tableName + " ilegivel: " + e.what() + ".");
        return;
    }
    const std::int64_t records = reader->recordCount();
    // An offset at or past the last record makes the range empty: the loop does not run, nothing
    // is loaded and the answer says done.
    const auto end = std::min(records, *offset + *limit);
    // Rounds up so that a slow page has at most ten slices. For 2500 records the slow mode takes
    // 250 at a time in 10 slices, and the normal mode 1000 at a time in 3.
    const auto slice =
        context.options.slowPagesMs > 0
            ? std::max<std::int64_t>(1, (end - *offset + slowSlices - 1) / slowSlices)
            : std::int64_t(1000);
    // The number of slices, rounded up so that a last, shorter slice gets its share of the pause
    // as well.
    page->slice((end - *offset + slice - 1) / slice);
    std::int64_t next = *offset;
    std::int64_t loaded = 0;
    // Each turn is one transaction, so the status endpoint can see the slices already stored while
    // the page still runs.
    while (next < end) {
        const auto sliceEnd = std::min(end, next + slice);
        std::vector<sandbox::StagingRow> rows;
        for (auto i = next; i < sliceEnd; ++i) {
            const bool deleted = reader->isDeleted(static_cast<int>(i));
            // A skipped record still moves the cursor. The offsets count positions in the file,
            // while "loaded" counts the rows stored, so the two may differ.
            if (deleted && !deletedToo)
                continue;
            rows.push_back(
                {static_cast<int>(i), deleted, reader->record(static_cast<int>(i)).dump()});
        }
        // A slice without rows goes through the store as well, which still notices a reset. On a
        // refusal the failure is the whole answer and no progress is sent.
        if (!written(sandbox::stageRetaguardaRows(context.store, *batch, table->name, rows), res))
            return;
        loaded += static_cast<std::int64_t>(rows.size());
        next = sliceEnd;
        page->rest();
        // Asked after the cursor has moved, so next_offset names the first record that is not yet
        // handled.
        if (page->late())
            break;
    }
    // The caller repeats the request with next_offset until "done", which compares with the whole
    // file and not with the limit of this page.
    sandbox::sendJson(res, 200,
                      Json{{"ok", true},
                           {"table", table->name},
                           {"progress",
                            {{"offset", *offset},
                             {"next_offset", next},
                             {"loaded", loaded},
                             {"total", records},
                             {"done", next >= records}}}});
}

void handleStatus(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                  const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    const auto batchId = body ? sandbox::requireInteger(*body, "batch_id", res) : std::nullopt;
    if (!batchId)
        return;
    // Reads the batch directly, without the checks on status, deployment and folder, since a poll
    // changes nothing.
    const auto batch = sandbox::retaguardaBatch(context.store, *batchId);
    if (!batch || batch->userId != user.id) {
        sandbox::sendFailure(res, 404, "Lote nao encontrado.");
        return;
    }
    // A name that was never staged counts 0 rows and is not an error.
    const auto table = sandbox::textField(*body, "table");
    // Active records only: the program shows them against the table's active count.
    sandbox::sendJson(
        res, 200,
        Json{{"ok", true},
             {"status",
              {{"table", table},
               {"loaded", sandbox::stagedRowCount(context.store, batch->id, table, true)}}}});
}

void handleValidate(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                    const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    const auto batch = body ? openBatch(context, *body, res, user) : std::nullopt;
    if (!batch || !sameProfile(*body, *batch, res))
        return;
    // A batch that is already validated may be validated again; one not yet reset, or already
    // processed, may not.
    if (batch->stage == "started") {
        sandbox::sendFailure(res, 422, "Staging nao preparado: chame reset antes de validar.");
        return;
    }
    if (batch->stage == "processed") {
        sandbox::sendFailure(res, 422, "Lote ja processado.");
        return;
    }
    // The reading tells how many records each table should have; the staging table tells how many
    // arrived.
    const auto reading = readingOf(context, *batch);
    Json validated = Json::object();
    for (const auto &table : sandbox::retaguardaTables()) {
        if (!found(reading, table.name))
            continue;
        // Deleted records are part of the sum: 120 active and 5 deleted ones need 125 staged rows,
        // and 124 are refused as incomplete.
        const auto expected = count(reading, table.name, "active_count") +
                              count(reading, table.name, "deleted_count");
        const auto staged = sandbox::stagedRowCount(context.store, batch->id, table.name, false);
        if (staged != expected) {
            sandbox::sendFailure(res, 422,
                                 std::string("Staging incompleto: ") + table.label + " com " +
                                     std::to_string(staged) + " de " + std::to_string(expected) +
                                     " registros.");
            return;
        }
        // Only tables the scan could read appear in the answer.
        validated[table.name] = staged;
    }
    // Runs after the counts, so the codes are compared over complete tables. A repeated code would
    // later give two records the same key, and one would replace the other.
    for (const auto &[tableName, field] : uniqueCodes) {
        // Five values are enough for the message; the search does not count how many more there
        // are.
        const auto duplicates =
            sandbox::duplicateStagedValues(context.store, batch->id, tableName, field, 5);
        if (duplicates.empty())
            continue;
        std::string list;
        for (const auto &value : duplicates)
            list += (list.empty() ? "" : ", ") + value;
        // The pointer is used unchecked, so each table named in uniqueCodes has to exist in the
        // scan's table list.
        sandbox::sendFailure(res, 422,
                             std::string("Codigo duplicado em ") +
                                 sandbox::retaguardaTable(tableName)->label + ": " + list + ".");
        return;
    }
    // If a reset came while the checks ran, this write is refused and the batch stays as the reset
    // left it.
    if (!written(sandbox::setRetaguardaBatchStage(context.store, *batch, "validated"), res))
        return;
    sandbox::sendJson(res, 200,
                      Json{{"ok", true}, {"batch_id", batch->id}, {"validated", validated}});
}

// One registration range of the cursor; stops at the first write refused.
sandbox::RetaguardaWrite applyRegistrations(SandboxContext &context,
                                            const sandbox::RetaguardaBatch &batch,
                                            std::int64_t range) {
    // Applies one whole range, with one transaction for each store call. A refusal halfway leaves
    // the earlier calls stored; repeating the range replaces those rows by key.
    auto &store = context.store;
    auto write = sandbox::RetaguardaWrite::done;
    // Keeps the latest result for the return value and tells the caller whether to go on.
    const auto ok = [&](sandbox::RetaguardaWrite next) {
        write = next;
        return write == sandbox::RetaguardaWrite::done;
    };
    switch (range) {
    // These two profiles are fixed and come from no staged table; the name serves as key, so a
    // repeated page does not add them twice.
    case 0:
        for (const char *name : {"Simples tributado", "Substituicao tributaria"}) {
            if (!ok(sandbox::applyRetaguardaRecord(store, batch, "tax-profiles", name,
                                                   Json{{"name", name}})))
                break;
        }
        break;
    case 1:
    case 2:
        // The ranges 1 and 2 differ only in their list; the choice is made once, before the loop.
        for (const auto &apply : range == 1 ? groupsStage : participantsStage) {
            if (!ok(sandbox::applyRetaguardaRows(store, batch, apply.table, apply.kind,
                                                 apply.keys)))
                break;
        }
        break;
    default:
        // Stock is written after the products and only if that write was done. A batch with
        // movements takes no initial stock even when the flag is set, since its movements are what
        // moves the stock.
        if (ok(sandbox::applyRetaguardaRows(store, batch, "produtos", "products", {"CODIGO"})) &&
            batch.importProfile == "without_movements" && batch.importStockQuantity)
            ok(sandbox::applyRetaguardaRows(store, batch, "estoque", "initial-stock",
                                            {"CODIGO", "EMPRESA", "ESTOQUE"}));
        break;
    }
    return write;
}

void handleProcess(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                   const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    const auto batch = body ? openBatch(context, *body, res, user) : std::nullopt;
    if (!batch || !sameProfile(*body, *batch, res))
        return;
    // A processed batch may be processed again: the rows are replaced by key and not added, so a
    // client that lost the last answer can repeat the page.
    if (batch->stage != "validated" && batch->stage != "processed") {
        sandbox::sendFailure(res, 422, "Valide o staging antes de processar.");
        return;
    }
    const auto offset = sandbox::requireInteger(*body, "offset", res);
    const auto limit = offset ? sandbox::requireInteger(*body, "limit", res) : std::nullopt;
    if (!limit)
        return;
    // The limit bounds product movements alone; the registration ranges do not look at it.
    if (*offset < 0 || *limit < 1) {
        sandbox::sendFailure(res, 422, "offset deve ser 0 ou mais e limit 1 ou mais.");
        return;
    }
    const bool withMovements = batch->importProfile == "with_movements";
    const auto reading = readingOf(context, *batch);
    // The total comes from the reading, which validation has matched with the staged rows.
    const auto movements = withMovements ? count(reading, "mprod", "active_count") : 0;
    auto page = readPage(context, *body, res);
    if (!page)
        return;

    Json progress = {{"offset", *offset}};
    std::int64_t next = *offset;
    bool done = false;
    if (*offset < movementsStart) {
        // Counts the ranges still to do: offset 20000 leaves 4 - 2 = 2, and each gets half of the
        // pause.
        page->slice(movementsStart / stageWidth - *offset / stageWidth);
        // An offset inside a range starts that range from its beginning, so 25000 applies range 2
        // in full. That is harmless for the result because equal keys are replaced.
        for (auto range = *offset / stageWidth; range < movementsStart / stageWidth; ++range) {
            if (!written(applyRegistrations(context, *batch, range), res))
                return;
            // The cursor jumps to the start of the following range: after range 0 it is 10000,
            // after range 3 it is 40000.
            next = (range + 1) * stageWidth;
            page->rest();
            if (page->late())
                break;
        }
        // With movements the work is not done here. The cursor 40000 makes the caller's next
        // request enter the movement branch.
        done = !withMovements && next >= movementsStart;
    } else if (!withMovements) {
        // All registration ranges lie below this offset, so a batch without movements has nothing
        // left to do.
        done = true;
    } else {
        // The cursor counts the active product movements from 40000 on.
        const auto first = std::min(*offset - movementsStart, movements);
        // With offset 41200, limit 1000 and 1500 movements, first is 1200 and end is 1500, the
        // smaller of 1500 and 2200. The page then answers next_offset 41500.
        const auto end = std::min(movements, first + *limit);
        const auto slice =
            context.options.slowPagesMs > 0
                ? std::max<std::int64_t>(1, (end - first + slowSlices - 1) / slowSlices)
                : std::int64_t(5000);
        page->slice((end - first + slice - 1) / slice);
        // Stores the position for the process-status endpoint and returns the same text, so the
        // poll and the final answer of the page agree.
        const auto report = [&](std::int64_t current) {
            const auto message = "Processando movimentos de produto: " + std::to_string(current) +
                                 " de " + std::to_string(movements) + ".";
            sandbox::setRetaguardaProcessProgress(context.store, batch->id, current, movements,
                                                  message);
            return message;
        };
        auto position = first;
        // Reported once before the first slice, so a poll already shows the total while that slice
        // is being written.
        std::string message = report(position);
        while (position < end) {
            const auto count = std::min(slice, end - position);
            // The empty key list makes the row's index the key, since movements have no code of
            // their own here. The position counts active rows, which is why the total above is the
            // active count.
            if (!written(sandbox::applyRetaguardaRows(context.store, *batch, "mprod",
                                                      "product-movements", {}, position, count),
                         res))
                return;
            position += count;
            message = report(position);
            page->rest();
            if (page->late())
                break;
        }
        next = movementsStart + position;
        // Also true when there are no movements at all. Cash entries and titles are written once
        // the last movement is in, one write each, without slices or a look at the deadline.
        if (position >= movements) {
            if (!written(sandbox::applyRetaguardaRows(context.store, *batch, "mcaixa",
                                                      "cash-movements", {}),
                         res) ||
                !written(sandbox::applyRetaguardaRows(context.store, *batch, "titulo", "titles",
                                                      {"NUMERO", "EMPRESA"}),
                         res))
                return;
            done = true;
        }
        // These keys have the names that process-status uses, so a client can read both answers
        // alike. Pages of registrations do not carry them.
        progress["current_record"] = position;
        progress["total_records"] = movements;
        progress["message"] = message;
    }
    // The stage moves only if no reset or cleanup came while the page ran.
    if (done && !written(sandbox::setRetaguardaBatchStage(context.store, *batch, "processed"), res))
        return;
    // Shared by the three branches; the caller goes on from next_offset for as long as "done" is
    // false.
    progress["next_offset"] = next;
    progress["done"] = done;
    sandbox::sendJson(res, 200, Json{{"ok", true}, {"progress", progress}});
}

void handleProcessStatus(SandboxContext &context, const httplib::Request &req,
                         httplib::Response &res, const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    const auto batchId = body ? sandbox::requireInteger(*body, "batch_id", res) : std::nullopt;
    if (!batchId)
        return;
    // Checks the owner but not the status, so the last position can still be read after the batch
    // is completed.
    const auto batch = sandbox::retaguardaBatch(context.store, *batchId);
    if (!batch || batch->userId != user.id) {
        sandbox::sendFailure(res, 404, "Lote nao encontrado.");
        return;
    }
    sandbox::sendJson(
        res, 200,
        Json{{"ok", true},
             {"progress", sandbox::retaguardaProcessProgress(context.store, *batchId)}});
}

void handleComplete(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                    const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    const auto batch = body ? openBatch(context, *body, res, user) : std::nullopt;
    if (!batch)
        return;
    // The stage becomes processed only with a final page, so a batch stopped halfway cannot be
    // completed.
    if (batch->stage != "processed") {
        sandbox::sendFailure(res, 422, "Processamento ainda nao concluido.");
        return;
    }
    Json summary;
    // The summary is filled inside the transaction. The upload is discarded after that has been
    // committed, so a refused completion leaves the base in place for another try.
    if (!written(sandbox::completeRetaguardaBatch(context.store, *batch, summary), res))
        return;
    // Everything is applied: the uploaded base is no longer needed.
    sandbox::discardRetaguardaUpload(context.store,
                                     sandbox::retaguardaRoot(context.options.dataDir),
                                     batch->userId, batch->uploadId);
    sandbox::sendJson(
        res, 200,
        Json{{"ok", true}, {"batch_id", batch->id}, {"status", "completed"}, {"summary", summary}});
}

using Handler = void (*)(SandboxContext &, const httplib::Request &, httplib::Response &,
                         const SandboxUser &);

} // namespace

// The handlers keep a reference to the context, so it has to outlive the server.
void registerRetaguardaStagingEndpoints(httplib::Server &server, SandboxContext &context) {
    // The name is the last part of the address and the function pointer its handler; a new step
    // needs one more row here.
    const std::pair<const char *, Handler> endpoints[] = {{"start", handleStart},
                                                          {"reset", handleReset},
                                                          {"table", handleTable},
                                                          {"status", handleStatus},
                                                          {"validate", handleValidate},
                                                          {"process", handleProcess},
                                                          {"process-status", handleProcessStatus},
                                                          {"complete", handleComplete}};
    for (const auto &[name, handler] : endpoints) {
        // The pointer is copied into the lambda because the array ends with this function, while
        // the lambda is called later, once for each request.
        sandbox::protectedPost(server, context, std::string(prefix) + name,
                               [&context, handler](const auto &req, auto &res, const auto &user) {
                                   handler(context, req, res, user);
                               });
    }
}
