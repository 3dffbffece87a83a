/*
 * Drives an in-process sandbox server through its base-import endpoints and checks how
 * back-office, NF-e and point-of-sale batches meet in one company. Each test gets a new server,
 * sends its calls with the session token currently set, and compares the HTTP answers with what
 * the server's own store holds. A back-office import goes through upload, scan, start, reset, one
 * call for each found table, validate, process and complete, in that order, while an NF-e import
 * is a single call over notes already in the store. Switching the token switches the user, which
 * decides what the batch list shows and which companies and batches can be changed.
 */
#include "BatchRegistry.h"
#include "CaxtorStore.h"
#include "Envelope.h"
#include "NfeSeed.h"
#include "NfeStore.h"
#include "RetaguardaStore.h"
#include "SandboxServer.h"
#include "fixtures/dbase/RetaguardaFixture.h"
#include "support/InProcessSandbox.h"

#include <QByteArray>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

// The back-office and NF-e imports as the deployment administration sees them: their batches in
// the batch list, a finalized company refusing them, a cleanup erasing one company's data.
using sandbox::Json;
namespace fixture = retaguarda_fixture;

namespace {

// Lets QCOMPARE print readable text for a JSON value. A string comes back without its quotes,
// other values as their dump: a null field gives "null" and an empty array "[]". A field missing
// from a listed row therefore fails a comparison with a visible "null".
QString q(const Json &value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

using Answer = test_support::StandInAnswer;

// The company of the demo base and a second one that the issuer table knows.
constexpr const char *horizonte = "11.222.333/0001-81";
constexpr const char *mercado = "55.666.777/0001-81";

// A base whose only company is Mercado Exemplo.
fixture::Options mercadoOptions() {
    // Starts from the demo base and replaces its companies in both tables that hold them, with the
    // same entry, so that the two agree. Its legacy id is "1" because startBackOffice names "1" as
    // the principal company for either base.
    auto options = fixture::demoOptions();
    const fixture::Company company{
        "1", "Mercado Exemplo Ltda", "Mercado Exemplo", mercado, "Campinas", "SP"};
    options.numaut = {company};
    options.cademp = {company};
    return options;
}

// Says which company document each legacy id of the base stands for, as the start call wants it.
// The choice compares the formatted text, so "55666777000181" without punctuation would fall
// through to the demo base's two companies.
Json resolutionOf(const std::string &document) {
    if (document == mercado)
        return Json::array({{{"legacy_id", "1"}, {"document", mercado}, {"confirmed", true}}});
    // The demo base: its Sao Paulo branch under the document the issuer table knows.
    return Json::array(
        {{{"legacy_id", "1"}, {"document", horizonte}, {"confirmed", true}},
         {{"legacy_id", "3"}, {"document", "77.888.999/0001-81"}, {"confirmed", true}}});
}

// A back-office base, uploaded and read, and whose company it is.
struct Base {
    // The body of the scan answer. Later calls take source_dir and source_hash from it, and
    // completeBackOffice walks its tables, so a Base is of use only while the server still keeps
    // that folder.
    Json reading;
    // Picks the company resolution sent by startBackOffice; it must belong to the same base as the
    // reading.
    std::string document;
};

// Counts the stored records, each a JSON text, whose field equals the value. A record without the
// field counts as an empty string, so it never matches "S" or "E"; a field that is present has to
// be a string, because value() throws on another type.
std::int64_t countWith(const std::vector<std::string> &records, const char *field,
                       const char *value) {
    return std::count_if(records.begin(), records.end(), [&](const std::string &record) {
        return Json::parse(record).value(field, "") == value;
    });
}

} // namespace

// Qt Test runs the private slots that return nothing and take no parameters, so a new test belongs
// under Q_SLOTS and a helper above it. The helpers don't assert: they return null, 0 or the raw
// answer, and the test that calls them decides what is a failure.
class ImportFamilyBatchesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::InProcessSandbox> m_standIn;
    // Number of the latest upload in the running test. It names the folder and the zip and gives
    // the upload id, so two uploads of the same base in one test don't share any of them.
    int m_uploads = 0;

    // Direct way into the database of the running server, used to prepare data and to check stored
    // state that the HTTP answers don't show.
    SandboxStore &store() { return m_standIn->server().store(); }

    // Adds the common prefix, so "batches" becomes /api/base-import/batches. Any method other than
    // "GET" is sent as a POST, and a GET drops the body.
    Answer call(const std::string &method, const std::string &path, const Json &body = {}) {
        return method == "GET" ? m_standIn->get("/api/base-import/" + path)
                               : m_standIn->post("/api/base-import/" + path, body);
    }
    Answer post(const std::string &path, const Json &body) { return call("POST", path, body); }

    // Asks the server anew on each call, as the user whose token is set. The answer holds one row
    // per company, showing that user's latest batch of it, so its size counts companies and not
    // batches. An answer without items gives an empty array, which a size check then catches.
    Json list() { return call("GET", "batches").body.value("items", Json::array()); }
    // Needs both the family and the id, since back-office batch 1 and NF-e batch 1 can exist
    // together. Gives null when no row matches, which also happens to an older batch once a later
    // one of the same company has taken over its row.
    Json itemOf(const std::string &sourceType, std::int64_t id) {
        for (const auto &item : list()) {
            if (item["source_type"] == sourceType && item["id"] == id)
                return item;
        }
        return Json();
    }

    // Uploads the base in one chunk and reads it.
    Base uploaded(const fixture::Options &options, const std::string &document) {
        // The base is written under the sandbox's own root: the second upload of a test becomes
        // the folder base2 and the archive base2.zip.
        const auto root = std::filesystem::path(m_standIn->root().toStdString());
        const auto folder = root / ("base" + std::to_string(++m_uploads));
        const auto zip = root / ("base" + std::to_string(m_uploads) + ".zip");
        fixture::writeZip(zip, fixture::packageEntries(fixture::writeFolder(folder, options)));
        std::ifstream in(zip, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        // Room for 24 hexadecimal digits and the terminating zero. Upload 1 gets 23 zeros and a 1,
        // upload 10 gets 23 zeros and an a.
        char id[25];
        std::snprintf(id, sizeof id, "%024x", m_uploads);
        // The whole archive goes as one chunk: offset 0, total_size equal to the bytes sent, and
        // done set at once. The scan that follows must use the source_dir the server answers with,
        // not the local folder written above.
        const auto upload =
            post("retaguarda/upload-file",
                 Json{{"upload_id", id},
                      {"file_name", "retaguarda_base.zip"},
                      {"offset", 0},
                      {"total_size", bytes.size()},
                      {"chunk_base64", QByteArray::fromStdString(bytes).toBase64().toStdString()},
                      {"done", true}});
        return {post("retaguarda/scan", Json{{"source_dir", upload.body["source_dir"]}}).body,
                document};
    }

    // Opens a batch for a base that was scanned before; the folder and the hash both come from
    // that reading. It returns the raw answer because tests expect 200, 404 and 422 from it,
    // depending on whether the base is still there and whether the company is finalized.
    Answer startBackOffice(const Base &base) {
        return post("retaguarda/staging/start",
                    Json{{"source_dir", base.reading["source_dir"]},
                         {"source_hash", base.reading["source_hash"]},
                         {"import_profile", "with_movements"},
                         {"import_stock_quantity", false},
                         {"movement_confirmation", "NYCNLOUF FPWTXQDJEL"},
                         {"principal_legacy_id", "1"},
                         {"company_resolution", resolutionOf(base.document)}});
    }

    // Runs a started batch through every step; the summary of its completion.
    Json completeBackOffice(std::int64_t batch, const Base &base) {
        // The fields that every staging step repeats. The paged steps copy them and add their own,
        // so common itself stays unchanged from reset to complete.
        const Json common{{"batch_id", batch},
                          {"source_dir", base.reading["source_dir"]},
                          {"import_profile", "with_movements"}};
        // Reset comes first, before any table is staged. From here on, the first step that doesn't
        // answer 200 ends the run with null, which the callers test for instead of a status.
        if (post("retaguarda/staging/reset", common).status != 200)
            return {};
        // Tables that the scan didn't find are skipped. Each found table is requested once, from
        // offset 0 with a limit of 50000, and no further page follows, so a fixture table has to
        // fit in that one page.
        for (const auto &[table, summary] : base.reading["tables"].items()) {
            if (summary["found"] != true)
                continue;
            auto page = common;
            page.update(Json{{"table", table}, {"offset", 0}, {"limit", 50000}});
            if (post("retaguarda/staging/table", page).status != 200)
                return {};
        }
        if (post("retaguarda/staging/validate", common).status != 200)
            return {};
        // Processing is paged by the server: the next offset is the one it answers with, not
        // offset plus limit. The loop ends when progress.done is true or on a failing status, so
        // an answer of 200 must either move the offset on or say done.
        for (std::int64_t offset = 0;;) {
            auto page = common;
            page.update(Json{{"offset", offset}, {"limit", 50000}});
            const auto answer = post("retaguarda/staging/process", page);
            if (answer.status != 200)
                return {};
            if (answer.body["progress"]["done"] == true)
                break;
            offset = answer.body["progress"]["next_offset"].get<std::int64_t>();
        }
        // The summary maps each kind of record to the number applied, for example products to a
        // count. An answer without it gives null, the same as a failed step.
        return post("retaguarda/staging/complete", common).body.value("summary", Json());
    }

    // A completed back-office import of the base: its batch and summary.
    std::pair<std::int64_t, Json> importBackOffice(const Base &base) {
        // A refused start gives batch id 0 and a null summary; a failure in a later step gives the
        // real id and a null summary. Checking the summary therefore covers both.
        const auto started = startBackOffice(base);
        if (started.status != 200)
            return {};
        const auto batch = started.body["batch_id"].get<std::int64_t>();
        return {batch, completeBackOffice(batch, base)};
    }

    // Logs in over HTTP and sends the calls that follow with that token (none when it failed).
    void loginAs(const std::string &identifier, const std::string &password) {
        m_standIn->useToken(m_standIn->login(identifier, password));
    }

    // Opens a point-of-sale batch from fixed values, with only the company document varying.
    // Nothing is uploaded for it: the source path is just text in the request. Calling it again
    // for the same company opens a further batch, which the finalize test relies on.
    Answer startCaxtor(const std::string &document) {
        return post("caxtor/start", Json{{"source_file", "C:/CAXTOR/dados.db"},
                                         {"source_hash", ""},
                                         {"import_profile", "without_movements"},
                                         {"import_stock_quantity", false},
                                         {"company", {{"document", document}}},
                                         {"counts", Json::object()}});
    }

    // Cleans up the caller's data of the company with this document; the run's status.
    int cleanUp(const std::string &document) {
        // Looks the company up in the caller's own list, because the cleanup calls need its id as
        // well as its document. The document must be written as the list shows it, punctuation
        // included.
        for (const auto &item : list()) {
            if (item["company_document"] != document)
                continue;
            const Json company{{"company_id", item["company_id"]}, {"company_document", document}};
            auto run = company;
            // The confirmation text is taken from the preview, so the preview has to come before
            // the run and be made by the same user.
            run["confirmation"] = post("company-cleanup/preview", company).body["confirmation"];
            return post("company-cleanup/run", run).status;
        }
        // The company isn't in the caller's list. No HTTP status is 0, so a test that expects 200
        // fails here.
        return 0;
    }

    // Horizonte's accountant holds notes too, the bakery's under Horizonte's document, so that
    // both families meet in one company.
    void copyBakeryNotesToHorizonte() {
        // Notes are looked up by a key derived from the document, while the emitente column keeps
        // the document as written. The copies need both for Horizonte.
        const std::string bakery = sandbox::nfeDocumentKey(sandbox::nfeSmallIssuerDocument);
        const std::string key = sandbox::nfeDocumentKey(horizonte);
        store().withDatabase([&](SQLite::Database &db) {
            // Copies the notes first, because each item needs the id of its new note. Only the
            // issuer changes; number, series, date and participant stay as the bakery has them.
            SQLite::Statement notes(
                db, "INSERT INTO w_nfe (emitente_key, emitente, emitente_nome, numero, serie, "
                    "emissao, participante_documento, participante_nome, participante_uf, "
                    "participante_tipo) SELECT ?, ?, 'COMERCIAL HORIZONTE LTDA', numero, serie, "
                    "emissao, participante_documento, participante_nome, participante_uf, "
                    "participante_tipo FROM w_nfe WHERE emitente_key = ?");
            notes.bind(1, key);
            notes.bind(2, horizonte);
            notes.bind(3, bakery);
            notes.exec();
            // Finds the new note for each item through the old one: item i belongs to bakery note
            // b, and h is the Horizonte note with the same number. The series isn't compared, so
            // the bakery's numbers must be distinct: two notes numbered 5 would each give their
            // items to both copies.
            SQLite::Statement items(
                db, "INSERT INTO w_nfe_item (nfe_id, codigo, descricao, ncm, unidade, quantidade, "
                    "valor_unitario, cfop, csosn, aliquota_icms, cod_pis, cod_cofins) "
                    "SELECT h.id, i.codigo, i.descricao, i.ncm, i.unidade, i.quantidade, "
                    "i.valor_unitario, i.cfop, i.csosn, i.aliquota_icms, i.cod_pis, i.cod_cofins "
                    "FROM w_nfe_item i JOIN w_nfe b ON b.id = i.nfe_id JOIN w_nfe h "
                    "ON h.emitente_key = ? AND h.numero = b.numero WHERE b.emitente_key = ?");
            items.bind(1, key);
            items.bind(2, bakery);
            items.exec();
        });
    }

    // Imports what the stored notes of that issuer yield, in one call. With a flag turned off,
    // that half is left out, which lets tests tell whose import brought what. The issuer must
    // already have notes in the store; Horizonte's come from init.
    Answer importNfe(const std::string &document, bool products = true, bool participants = true) {
        return post("contador-nfe/import", Json{{"company_document", document},
                                                {"products", products},
                                                {"participants", participants}});
    }

private Q_SLOTS:
    // Runs before each test and each data row, so batch ids and uploads start over every time.
    // Constructing the sandbox already logs in as the demo user, whose token the tests use until
    // they switch; "ana" is added as the second user. If the token check fails, Qt Test skips the
    // test itself.
    void init() {
        SandboxOptions options;
        options.users = {{"ana", "segredo"}};
        m_standIn = std::make_unique<test_support::InProcessSandbox>(options);
        QVERIFY(!m_standIn->token().empty());
        m_uploads = 0;
        copyBakeryNotesToHorizonte();
    }
    void cleanup() { m_standIn.reset(); }

    // Each family numbers its batches: back-office #1 and NF-e #1 are two rows, and a change of
    // one leaves the other as it was.
    void batchesOfBothFamiliesAreListed() {
        const auto base = uploaded(fixture::demoOptions(), horizonte);
        const auto started = startBackOffice(base);
        QCOMPARE(started.status, 200);
        const auto batch = started.body["batch_id"].get<std::int64_t>();
        Json item = itemOf("retaguarda", batch);
        QCOMPARE(q(item["status"]), "running");
        QCOMPARE(q(item["mode"]), "with_movements");
        QCOMPARE(q(item["company_document"]), horizonte);
        QCOMPARE(q(item["company_name"]), "Comercial Horizonte Ltda");
        QCOMPARE(q(item["import_session_status"]), "implantacao");

        const auto summary = completeBackOffice(batch, base);
        QVERIFY(summary.is_object() && !summary.empty());
        // The list's mapped_items must be the sum of all kinds in the summary: 3 products and 4
        // movements, say, would have to show as 7. The default of -1 makes a missing field fail,
        // since a sum of counts can't be negative.
        std::int64_t applied = 0;
        for (const auto &[kind, n] : summary.items())
            applied += n.get<std::int64_t>();
        item = itemOf("retaguarda", batch);
        QCOMPARE(q(item["status"]), "completed");
        QCOMPARE(item.value("mapped_items", std::int64_t(-1)), applied);

        const auto nfe = importNfe(sandbox::nfeDemoIssuerDocument);
        QCOMPARE(nfe.status, 200);
        const auto nfeBatch = nfe.body["batch_id"].get<std::int64_t>();
        // The equal ids are the point of the test: from here on, source_type alone tells the two
        // batches apart.
        QCOMPARE(nfeBatch, batch);
        const Json items = list();
        QCOMPARE(items.size(), std::size_t(2));
        QCOMPARE(q(items[0]["source_type"]), "nfe"); // the newest company first
        QCOMPARE(q(items[0]["status"]), "completed");
        QCOMPARE(q(items[0]["mode"]), "products_and_participants");
        QCOMPARE(q(items[0]["company_document"]), sandbox::nfeDemoIssuerDocument);
        // 25 products and 12 participants, 37 in all. The rollback further down must report the
        // same 37 as rollback_items.
        QCOMPARE(items[0].value("mapped_items", -1), 25 + 12);
        QVERIFY(items[0]["company_id"] != items[1]["company_id"]);

        // Finalizing an NF-e batch keeps it completed; a rollback is a completed rollback.
        QCOMPARE(post("contador-nfe/rollback",
                      Json{{"batch_id", nfeBatch}, {"confirmation", "EXCLUIR NFE"}})
                     .status,
                 200);
        item = itemOf("nfe", nfeBatch);
        QCOMPARE(q(item["status"]), "rolled_back");
        QCOMPARE(q(item["rollback_status"]), "completed");
        QCOMPARE(item.value("rollback_items", -1), 25 + 12);
        // After the rollback the same issuer can be imported again. This time it is products only,
        // because the batch just serves to be finalized.
        const auto kept = importNfe(sandbox::nfeDemoIssuerDocument, true, false);
        QCOMPARE(post("contador-nfe/finalize",
                      Json{{"batch_id", kept.body["batch_id"]}, {"confirmation", "FINALIZAR NFE"}})
                     .status,
                 200);
        QCOMPARE(q(itemOf("nfe", kept.body["batch_id"].get<std::int64_t>())["status"]),
                 "completed");

        // The back-office batch shares its number with the NF-e batch that was rolled back, so a
        // rollback that looked at the id alone would show up here.
        item = itemOf("retaguarda", batch);
        QCOMPARE(q(item["status"]), "completed");
        QCOMPARE(q(item["rollback_status"]), "");
    }

    // After the finalize of a company neither family starts anything for it, nor reverts what
    // it brought; other companies go on.
    void finalizeRefusesLaterImports() {
        // The NF-e batch is created before the back-office one, so the company exists already when
        // the second family arrives and must be reused.
        const auto products = importNfe(horizonte, true, false);
        QCOMPARE(products.status, 200);
        const auto nfeBatch = products.body["batch_id"].get<std::int64_t>();
        const auto base = uploaded(fixture::demoOptions(), horizonte);
        const auto started = startBackOffice(base);
        QCOMPARE(started.status, 200);
        const auto company = itemOf("retaguarda", started.body["batch_id"].get<std::int64_t>());
        QCOMPARE(list().size(), std::size_t(1)); // one company, whichever family came first
        const auto companyId = company["company_id"].get<std::int64_t>();
        // The confirmation repeats the company id and the document: company 7 would need
        // "FINALIZAR IMPLANTACAO 7 11.222.333/0001-81".
        const auto finalized =
            post("company-finalize",
                 Json{{"company_id", companyId},
                      {"company_document", horizonte},
                      {"confirmation", "FINALIZAR IMPLANTACAO " + std::to_string(companyId) + " " +
                                           company["company_document"].get<std::string>()}});
        QCOMPARE(finalized.status, 200);

        // The whole body is compared as text, so a further field in the refusal, such as a batch
        // id, would fail the test.
        const Json refusal{{"ok", false}, {"message", sandbox::deploymentFinalizedMessage}};
        const auto again = startBackOffice(base);
        QCOMPARE(again.status, 422);
        QCOMPARE(q(again.body), q(refusal));
        // Back-office ids go up by one, so a batch left behind by the refused start would have the
        // id right after the first one.
        QVERIFY(!sandbox::retaguardaBatch(store(), started.body["batch_id"].get<int>() + 1));
        // The same company written with digits only. The refusal has to follow the company and not
        // the way its document is typed.
        const auto participants = importNfe("11222333000181", false, true);
        QCOMPARE(participants.status, 422);
        QCOMPARE(q(participants.body), q(refusal));
        // Reverting a batch that exists is refused with a different message from the one for
        // starting an import. The 6 products checked below show that nothing was undone before the
        // refusal.
        const auto revert = post("contador-nfe/rollback",
                                 Json{{"batch_id", nfeBatch}, {"confirmation", "EXCLUIR NFE"}});
        QCOMPARE(revert.status, 422);
        QCOMPARE(q(revert.body["message"]), sandbox::deploymentLockedMessage);
        QCOMPARE(sandbox::nfeBatch(store(), nfeBatch)->products, 6);
        QCOMPARE(list().size(), std::size_t(1));

        // One company known from the NF-e side and one from the back office, neither of them
        // finalized, so the refusal doesn't spread beyond Horizonte.
        QCOMPARE(importNfe(sandbox::nfeDemoIssuerDocument).status, 200);
        QCOMPARE(startBackOffice(uploaded(mercadoOptions(), mercado)).status, 200);
    }

    // Horizonte has a back-office and an NF-e import and a batch still running; Mercado a
    // back-office import and the demo issuer an NF-e one. Cleaning Horizonte erases its data
    // only, counted as the preview said, and leaves it open for new imports.
    void cleanupErasesOnlyThatCompanysData() {
        const auto base = uploaded(fixture::demoOptions(), horizonte);
        // The order of the imports matters: Mercado's batch lies between Horizonte's two
        // back-office batches, so a cleanup working on a range of ids instead of the company would
        // hit it.
        const auto [backOffice, summary] = importBackOffice(base);
        QVERIFY(!summary.is_null());
        const auto bakery = importNfe(horizonte).body["batch_id"].get<std::int64_t>();
        const auto other = uploaded(mercadoOptions(), mercado);
        const auto [otherBackOffice, otherSummary] = importBackOffice(other);
        QVERIFY(!otherSummary.is_null());
        const auto demoNfe =
            importNfe(sandbox::nfeDemoIssuerDocument).body["batch_id"].get<std::int64_t>();
        // A completed batch's base is removed; a new batch needs the folder uploaded again.
        QCOMPARE(startBackOffice(base).status, 404);
        const auto rerun = uploaded(fixture::demoOptions(), horizonte);
        const auto running = startBackOffice(rerun).body["batch_id"].get<std::int64_t>();
        // Both companies draw their ids from one back-office sequence. The running batch is now
        // Horizonte's latest, which is why its row is the one used below to read the company id.
        QVERIFY(running > otherBackOffice);
        const std::filesystem::path rerunFolder = rerun.reading["source_dir"].get<std::string>();
        QVERIFY(std::filesystem::is_directory(rerunFolder));

        const auto movements = sandbox::retaguardaApplied(store(), backOffice, "product-movements");
        // A sale is a distinct pair of EMPRESA and DOCUMENTO among the outgoing movements. Two "S"
        // lines of document 10 and one of document 11 in the same company make 2 sales and 3 sale
        // items.
        std::set<std::string> sales;
        for (const auto &record : movements) {
            const auto movement = Json::parse(record);
            if (movement["TIPO"] == "S")
                sales.insert(movement.value("EMPRESA", "") + "|" + movement.value("DOCUMENTO", ""));
        }
        const auto sold = countWith(movements, "TIPO", "S");
        // The fixture must hold movements of type "S" and others too. If all were "S", sale_items
        // and stock_movements would be equal and a mix-up of the two would pass.
        QVERIFY(sold > 0 && sold < static_cast<std::int64_t>(movements.size()));
        // Expected counts, worked out from the stored records instead of the server's own totals.
        // Stock movements are all product movements, sales included; payments are the cash
        // movements of type "E"; products add the NF-e import's 6. The running batch adds nothing,
        // as it was started but never staged. The comparison is of the whole object, so these five
        // keys must be the only ones.
        const Json counts{{"sales", sales.size()},
                          {"sale_items", sold},
                          {"sale_payments", countWith(sandbox::retaguardaApplied(
                                                          store(), backOffice, "cash-movements"),
                                                      "TIPO", "E")},
                          {"stock_movements", summary["product-movements"]},
                          {"products", summary["products"].get<int>() + 6}};
        const auto companyId = itemOf("retaguarda", running)["company_id"].get<std::int64_t>();
        const Json company{{"company_id", companyId}, {"company_document", horizonte}};
        const auto preview = post("company-cleanup/preview", company);
        QCOMPARE(preview.status, 200);
        QCOMPARE(q(preview.body["counts"]), q(counts));

        // The run must report the same counts as the preview, since nothing is imported between
        // the two.
        auto run = company;
        run["confirmation"] = preview.body["confirmation"];
        const auto done = post("company-cleanup/run", run);
        QCOMPARE(done.status, 200);
        QCOMPARE(q(done.body["counts"]), q(counts));

        // Checks each side in the store: both of Horizonte's completed imports are empty, while
        // Mercado's counts equal its own summary and the demo issuer keeps its 25 products.
        QCOMPARE(q(sandbox::retaguardaAppliedCounts(store(), backOffice)), "{}");
        const auto bakeryBatch = sandbox::nfeBatch(store(), bakery);
        QCOMPARE(bakeryBatch->status, sandbox::NfeBatchStatus::rolledBack);
        QCOMPARE(bakeryBatch->products + bakeryBatch->participants, std::int64_t(0));
        QCOMPARE(q(sandbox::retaguardaAppliedCounts(store(), otherBackOffice)), q(otherSummary));
        QCOMPARE(sandbox::nfeBatch(store(), demoNfe)->products, 25);
        for (const auto &[family, id] :
             {std::pair{"retaguarda", backOffice}, std::pair{"nfe", bakery},
              std::pair{"retaguarda", running}}) {
            // Reads the company's registered batches directly, because the list shows one row per
            // company and couldn't show all three. A batch that isn't found gives a
            // default-constructed row, which then goes through the same status checks.
            const auto row = store().withDatabase([&](SQLite::Database &db) {
                for (const auto &batch : sandbox::companyBatches(db, companyId)) {
                    if (batch.sourceType == family && batch.sourceBatchId == id)
                        return batch;
                }
                return sandbox::RegisteredBatch{};
            });
            QCOMPARE(q(row.status), "rolled_back");
            QCOMPARE(q(row.rollbackStatus), "completed");
        }
        QCOMPARE(q(itemOf("retaguarda", otherBackOffice)["status"]), "completed");
        QCOMPARE(q(itemOf("nfe", demoNfe)["status"]), "completed");

        // The running batch takes nothing more and its base is removed; the company imports
        // again from scratch.
        QCOMPARE(post("retaguarda/staging/reset",
                      Json{{"batch_id", running}, {"source_dir", rerun.reading["source_dir"]}})
                     .status,
                 422);
        QVERIFY(!std::filesystem::exists(rerunFolder));
        QCOMPARE(startBackOffice(rerun).status, 404);
        // All 6 products are imported again, which shows that the erased import left nothing that
        // would make them count as already present.
        const auto again = importNfe(horizonte, true, false);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body.value("products", 0), 6);
        QCOMPARE(startBackOffice(uploaded(fixture::demoOptions(), horizonte)).status, 200);
    }
    // One rule for every family and the deployment administration: a user sees and changes only
    // the companies and batches that user imported; another user's are unknown to them.
    void anotherUsersCompanyAndBatchesAreUnknown_data() {
        // The ids exist only once a row's own setup has run, so bodies and messages carry
        // placeholders that the test fills in.
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("body"); // {company}, {document}, {nfe}, {caxtor}, {backoffice},
                                           // {source}: the demo user's
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        const QString company = "Empresa nao encontrada.";
        const QString batch = "Lote nao encontrado.";
        // The two fields that name a company, without the outer braces, so that a row can append a
        // confirmation before closing the object.
        const QString named = R"("company_id":{company},"company_document":"{document}")";
        QTest::newRow("finalize the company")
            << "company-finalize"
            << "{" + named + R"(,"confirmation":"FINALIZAR IMPLANTACAO {company} {document}"})"
            << 404 << company;
        QTest::newRow("cleanup preview") << "company-cleanup/preview"
                                         << "{" + named + "}" << 404 << company;
        QTest::newRow("cleanup run")
            << "company-cleanup/run"
            << "{" + named + R"(,"confirmation":"LIMPAR EMPRESA {company} {document}"})" << 404
            << company;
        // The NF-e message includes the batch number, so the placeholder appears in the expected
        // message as well as in the body.
        QTest::newRow("finalize the NF-e batch")
            << "contador-nfe/finalize"
            << R"({"batch_id":{nfe},"confirmation":"FINALIZAR NFE"})" << 404
            << "Lote NF-e {nfe} nao encontrado.";
        QTest::newRow("roll back the NF-e batch")
            << "contador-nfe/rollback"
            << R"({"batch_id":{nfe},"confirmation":"EXCLUIR NFE"})" << 404
            << "Lote NF-e {nfe} nao encontrado.";
        QTest::newRow("point-of-sale records")
            << "caxtor/products"
            << R"({"batch_id":{caxtor},"products":[{"legacy_id":"9"}]})" << 404 << batch;
        QTest::newRow("back-office staging")
            << "retaguarda/staging/reset"
            << R"({"batch_id":{backoffice},"source_dir":"{source}"})" << 404 << batch;
        // The folder itself is private to the user who uploaded it: scanning its exact path gives
        // the same kind of 404 as a base that isn't there.
        QTest::newRow("back-office folder")
            << "retaguarda/scan"
            << R"({"source_dir":"{source}"})" << 404
            << "Pasta da retaguarda nao encontrada. Envie a base novamente.";
    }
    // A text as it stands between the quotes of a JSON string (a Windows path's backslashes
    // escaped).
    static QString jsonStringText(const Json &text) {
        // Dumps the value and cuts off the first and last character, the quotes: the path C:\tmp
        // becomes C:\\tmp, ready to stand inside the row's own quotes. The value must be a string,
        // as a number would lose digits. Qt Test doesn't run this as a test, since it takes a
        // parameter.
        const std::string quoted = text.dump();
        return QString::fromStdString(quoted.substr(1, quoted.size() - 2));
    }
    void anotherUsersCompanyAndBatchesAreUnknown() {
        QFETCH(QString, endpoint);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, message);

        // The demo user gets one batch of each family, all for Horizonte, so the list has a single
        // row and every placeholder a real value.
        const auto nfe = importNfe(horizonte, true, false).body["batch_id"].get<std::int64_t>();
        const auto caxtor = startCaxtor(horizonte).body["batch_id"].get<std::int64_t>();
        const auto base = uploaded(fixture::demoOptions(), horizonte);
        const auto backOffice = startBackOffice(base).body["batch_id"].get<std::int64_t>();
        const Json before = list();
        QCOMPARE(before.size(), std::size_t(1));
        const auto companyId = before[0]["company_id"].get<std::int64_t>();
        const std::pair<QString, QString> values[] = {
            {"{company}", QString::number(companyId)},
            {"{document}", horizonte},
            {"{nfe}", QString::number(nfe)},
            {"{caxtor}", QString::number(caxtor)},
            {"{backoffice}", QString::number(backOffice)},
            {"{source}", jsonStringText(base.reading["source_dir"])}};
        // Has to come before the body is parsed, because a bare {company} isn't valid JSON. QFETCH
        // made local copies, so the table's rows stay untouched.
        for (const auto &[key, value] : values) {
            body.replace(key, value);
            message.replace(key, value);
        }

        loginAs("ana", "segredo");
        QVERIFY(!m_standIn->token().empty());
        const auto answer = post(endpoint.toStdString(), Json::parse(body.toStdString()));
        QCOMPARE(answer.status, status);
        // The answer must hold the message and nothing else, so it can't tell this user anything
        // about the company or batch that does exist.
        QCOMPARE(q(answer.body), q(Json{{"ok", false}, {"message", message.toStdString()}}));
        QCOMPARE(q(list()), "[]");

        // The demo user's imports are as they were.
        loginAs("demo", SandboxOptions{}.demoPassword);
        // The complete list is compared with the copy taken before the refused call. The stage
        // "started" below shows that the reset row didn't move the batch on.
        QCOMPARE(q(list()), q(before));
        QCOMPARE(sandbox::nfeBatch(store(), nfe)->status, sandbox::NfeBatchStatus::imported);
        QCOMPARE(sandbox::nfeBatch(store(), nfe)->products, 6);
        QCOMPARE(q(sandbox::retaguardaBatch(store(), backOffice)->stage), "started");
    }

    // A company's deployment is finalized by the user who opened it; from then on every write
    // to the company is refused, the open batches of every user included. "created" tells a
    // caller's first batch of a company.
    void finalizeIsTheOpenersAndStopsEveryWrite() {
        // The demo user starts first and so becomes the one who opened the company's deployment;
        // everything below about who may finalize rests on this order.
        const auto demoStart = startCaxtor(horizonte);
        QCOMPARE(q(demoStart.body["company_action"]), "created");
        const auto demoCaxtor = demoStart.body["batch_id"].get<std::int64_t>();
        const auto demoToken = m_standIn->token();
        loginAs("ana", "segredo");
        const auto anaStart = startCaxtor(horizonte);
        QCOMPARE(q(anaStart.body["company_action"]), "created");
        // The second batch stays open when the first is completed below, so that the finalize
        // later finds an open batch of a user who didn't ask for it.
        const auto anaOpen = startCaxtor(horizonte);
        QCOMPARE(q(anaOpen.body["company_action"]), "linked");
        const auto anaToken = m_standIn->token();
        QCOMPARE(post("caxtor/complete", Json{{"batch_id", anaStart.body["batch_id"]}}).status,
                 200);

        const auto companyId = list()[0]["company_id"].get<std::int64_t>();
        const Json finalize{{"company_id", companyId},
                            {"company_document", horizonte},
                            {"confirmation", "FINALIZAR IMPLANTACAO " + std::to_string(companyId) +
                                                 " " + horizonte}};
        // This is 403 and not the 404 of an unknown company: the user has batches there, so the
        // company is visible to them, but someone else opened it.
        const auto refused = post("company-finalize", finalize);
        QCOMPARE(refused.status, 403);
        QCOMPARE(q(refused.message()),
                 "Somente o usuario que abriu a implantacao desta empresa pode finaliza-la.");
        // Goes back to the demo user's first session through its saved token instead of logging in
        // again.
        m_standIn->useToken(demoToken);

        // The demo user's running back-office batch and NF-e batch of the company.
        const auto base = uploaded(fixture::demoOptions(), horizonte);
        const auto backOffice = startBackOffice(base).body["batch_id"].get<std::int64_t>();
        const Json common{{"batch_id", backOffice},
                          {"source_dir", base.reading["source_dir"]},
                          {"import_profile", "with_movements"}};
        // The reset puts the batch where staging calls are in order, so the later refusals come
        // from the finalized company and not from a missing first step.
        QCOMPARE(post("retaguarda/staging/reset", common).status, 200);
        const auto nfe = importNfe(horizonte).body["batch_id"].get<std::int64_t>();
        // The very request that was refused before, now sent by the user who opened the
        // deployment.
        QCOMPARE(post("company-finalize", finalize).status, 200);

        // Two messages are expected: one for calls that would bring in data or move an import on,
        // the other for finalizing or rolling back an NF-e batch that is already imported.
        const std::string stopped = sandbox::deploymentFinalizedMessage;
        const std::string locked = sandbox::deploymentLockedMessage;
        auto table = common;
        table.update(Json{{"table", "produtos"}, {"offset", 0}, {"limit", 10}});
        auto process = common;
        process.update(Json{{"offset", 0}, {"limit", 10}});
        const Json product = Json::array({{{"legacy_id", "1"}}});
        // Each entry holds the session, the path, the body and the expected message. Tokens of
        // both users take part, because the finalize must also stop the batch the other user left
        // open and a new spreadsheet import.
        const std::vector<std::tuple<std::string, std::string, Json, std::string>> writes = {
            {demoToken,
             "caxtor/products",
             {{"batch_id", demoCaxtor}, {"products", product}},
             stopped},
            {demoToken, "caxtor/tax-profiles", {{"batch_id", demoCaxtor}}, stopped},
            {demoToken, "caxtor/complete", {{"batch_id", demoCaxtor}}, stopped},
            {anaToken,
             "caxtor/participants",
             {{"batch_id", anaOpen.body["batch_id"]}, {"participants", product}},
             stopped},
            {demoToken, "retaguarda/staging/reset", common, stopped},
            {demoToken, "retaguarda/staging/table", table, stopped},
            {demoToken, "retaguarda/staging/validate", common, stopped},
            {demoToken, "retaguarda/staging/process", process, stopped},
            {demoToken, "retaguarda/staging/complete", common, stopped},
            {demoToken,
             "contador-nfe/finalize",
             {{"batch_id", nfe}, {"confirmation", "FINALIZAR NFE"}},
             locked},
            {demoToken,
             "contador-nfe/rollback",
             {{"batch_id", nfe}, {"confirmation", "EXCLUIR NFE"}},
             locked},
            {anaToken,
             "spreadsheet/import",
             {{"company_document", horizonte},
              {"type", "customers"},
              {"rows", {{{"nome_razao", "Ana"}, {"documento", "111.444.777-35"}}}},
              {"accepted", true}},
             stopped},
        };
        for (const auto &[token, path, body, message] : writes) {
            m_standIn->useToken(token);
            const auto answer = post(path, body);
            // The path is printed on failure, as the loop would otherwise not say which call was
            // let through.
            QVERIFY2(answer.status == 422, path.c_str());
            QCOMPARE(q(answer.message()), q(message));
        }
        // A 422 alone doesn't prove that nothing was written, so the store is checked too. The
        // stage is still "reset", the last step taken before the finalize.
        QCOMPARE(sandbox::caxtorRecordCount(store(), demoCaxtor, "products"), std::int64_t(0));
        QVERIFY(!sandbox::caxtorBatch(store(), demoCaxtor)->completed);
        QCOMPARE(sandbox::nfeBatch(store(), nfe)->status, sandbox::NfeBatchStatus::imported);
        QCOMPARE(q(sandbox::retaguardaBatch(store(), backOffice)->stage), "reset");
    }

    // The two tax groups serve every batch of their company, whoever imported it: another
    // user's cleanup keeps them, the cleanup of the last batch using them takes them.
    void aCleanupKeepsTheTaxGroupsOthersUse() {
        const auto demoBatch = startCaxtor(horizonte).body["batch_id"].get<std::int64_t>();
        QCOMPARE(post("caxtor/tax-profiles", Json{{"batch_id", demoBatch}}).status, 200);
        // Read from the batch while it is at hand, since the tax groups are looked up by company
        // and both users' batches belong to the same one.
        const auto companyId = sandbox::caxtorBatch(store(), demoBatch)->companyId;
        const auto demoToken = m_standIn->token();
        loginAs("ana", "segredo");
        const auto anaBatch = startCaxtor(horizonte).body["batch_id"].get<std::int64_t>();
        QCOMPARE(post("caxtor/tax-profiles", Json{{"batch_id", anaBatch}}).status, 200);
        QCOMPARE(cleanUp(horizonte), 200);
        // Both users asked for the tax profiles, yet the company holds 2 groups and not 4: the
        // second request reused the first one's. They stay because the demo user's batch still
        // uses them.
        QCOMPARE(sandbox::caxtorTaxGroups(store(), companyId).size(), std::size_t(2));

        m_standIn->useToken(demoToken);
        QCOMPARE(cleanUp(horizonte), 200);
        QVERIFY(sandbox::caxtorTaxGroups(store(), companyId).empty());
    }

    // Two users import the same company: each lists it with their own last batch, and a cleanup
    // erases only what the caller's batches brought.
    void aSharedCompanyIsCleanedPerUser() {
        // The demo user imports products only and the other user participants only, so whatever a
        // cleanup removes shows whose data it was.
        const auto demoNfe = importNfe(horizonte, true, false).body["batch_id"].get<std::int64_t>();
        const auto demoToken = m_standIn->token();
        loginAs("ana", "segredo");
        const auto anaNfe = importNfe(horizonte, false, true).body["batch_id"].get<std::int64_t>();
        QVERIFY(anaNfe > demoNfe);
        const Json items = list();
        QCOMPARE(items.size(), std::size_t(1));
        // NF-e ids run on across users, and the row shows the caller's own batch with the higher
        // id, although the company is shared.
        QCOMPARE(items[0].value("id", std::int64_t(0)), anaNfe);
        const auto companyId = items[0]["company_id"].get<std::int64_t>();

        const Json company{{"company_id", companyId}, {"company_document", horizonte}};
        const auto preview = post("company-cleanup/preview", company);
        QCOMPARE(preview.status, 200);
        QCOMPARE(preview.body["counts"].value("products", -1), 0); // the products are the demo's
        auto run = company;
        run["confirmation"] = preview.body["confirmation"];
        QCOMPARE(post("company-cleanup/run", run).status, 200);
        QCOMPARE(sandbox::nfeBatch(store(), anaNfe)->status, sandbox::NfeBatchStatus::rolledBack);
        QCOMPARE(sandbox::nfeBatch(store(), anaNfe)->participants, 0);

        m_standIn->useToken(demoToken);
        // The store calls an untouched NF-e batch imported while the list calls it "completed", so
        // the two checks name the same state. The company id must be the one the other user saw,
        // which proves that the company was shared and survived the cleanup.
        QCOMPARE(sandbox::nfeBatch(store(), demoNfe)->status, sandbox::NfeBatchStatus::imported);
        QCOMPARE(sandbox::nfeBatch(store(), demoNfe)->products, 6);
        const auto item = itemOf("nfe", demoNfe);
        QCOMPARE(q(item["status"]), "completed");
        QCOMPARE(item.value("company_id", std::int64_t(0)), companyId);
    }
};

// Provides a main with a core application and no GUI, so the tests run without a display. The moc
// file is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(ImportFamilyBatchesTest)
#include "ImportFamilyBatchesTest.moc"
