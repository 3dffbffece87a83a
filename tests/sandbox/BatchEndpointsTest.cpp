#include "BatchRegistry.h"
#include "CaxtorStore.h"
#include "Envelope.h"
#include "SandboxServer.h"
#include "support/InProcessSandbox.h"

#include <QTest>

#include <memory>

using sandbox::Json;

namespace {

// Also accepts a Json value, which converts implicitly to std::string; a value that is not text
// throws there and fails the test.
QString q(const std::string &text) {
    return QString::fromStdString(text);
}

using Answer = test_support::StandInAnswer;
using test_support::StandInHeaders;

// One document is punctuated and the other bare digits. The list and the confirmation phrases are
// expected to show the first one just as it was sent.
constexpr const char *documentA = "12.345.678/0001-90";
constexpr const char *documentB = "98765432000110";

// What one imported company sent: two products, one sale of two items and one payment, one
// entry of three items and one adjustment.
struct Imported {
    // A value of 0 marks a failed import, so tests check batch > 0 before they use either id.
    std::int64_t batch = 0;
    std::int64_t companyId = 0; // as the batch list names it
};

} // namespace

class BatchEndpointsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::InProcessSandbox> m_standIn;

    SandboxServer &server() { return m_standIn->server(); }
    // Any method other than GET is sent as a POST, and a GET drops the body. Passing withToken as
    // false sends the same request without credentials, for the 401 checks.
    Answer call(const std::string &method, const std::string &path, const std::string &body = {},
                bool withToken = true) {
        const auto headers = withToken ? StandInHeaders::Token : StandInHeaders::None;
        return method == "GET" ? m_standIn->get("/api/base-import/" + path, headers)
                               : m_standIn->post("/api/base-import/" + path, body, headers);
    }
    Answer post(const std::string &path, const Json &body) {
        return call("POST", path, body.dump());
    }

    // Both companies are sent with legacy_id "1", and still the tests expect two of them: the
    // document tells them apart. The names are built from the document, so the list can be checked
    // for the right company, such as "Loja 12.345.678/0001-90".
    Answer startCaxtor(const std::string &document, const std::string &hash) {
        return post("caxtor/start", Json{{"source_file", "C:/CAXTOR/dados.db"},
                                         {"source_hash", hash},
                                         {"import_profile", "with_movements"},
                                         {"import_stock_quantity", true},
                                         {"company",
                                          {{"legacy_id", "1"},
                                           {"legal_name", "Empresa " + document + " Ltda"},
                                           {"trade_name", "Loja " + document},
                                           {"document", document}}},
                                         {"counts", Json::object()}});
    }

    // A completed import of the company; 0 as batch when a step failed.
    Imported importCompany(const std::string &document, const std::string &hash) {
        const auto start = startCaxtor(document, hash);
        if (start.status != 200)
            return {};
        const auto batch = start.body.value("batch_id", std::int64_t(0));
        // The nested items and payments belong to a single stored record each for the sale and the
        // entry; they show up separately in the cleanup counts.
        const Json sale = Json::parse(R"({"legacy_id":"1","items":[{"legacy_id":"1"},
            {"legacy_id":"2"}],"payments":[{"legacy_id":"1"}]})");
        const Json entry =
            Json::parse(R"({"legacy_id":"1","items":[{"legacy_id":"1"},{"legacy_id":"2"},
            {"legacy_id":"3"}]})");
        // A vector keeps the order, and complete must come last because a closed batch takes no
        // more records. In the braced lists a single key and value pair reads as an object, so one
        // more brace level is needed to make a list of one object. Json::array says this outright
        // where a ready Json value is wrapped.
        const std::vector<std::pair<std::string, Json>> steps = {
            {"caxtor/tax-profiles", Json{{"batch_id", batch}}},
            {"caxtor/products",
             Json{{"batch_id", batch}, {"products", {{{"legacy_id", "1"}}, {{"legacy_id", "2"}}}}}},
            {"caxtor/sales", Json{{"batch_id", batch}, {"sales", Json::array({sale})}}},
            {"caxtor/stock-entries", Json{{"batch_id", batch}, {"entries", Json::array({entry})}}},
            {"caxtor/stock-adjustments",
             Json{{"batch_id", batch}, {"adjustments", {{{"legacy_id", "1"}}}}}},
            {"caxtor/complete", Json{{"batch_id", batch}}}};
        // Stops at the first refused step. The batch then stays open and the caller gets zeros.
        for (const auto &[path, body] : steps) {
            if (post(path, body).status != 200)
                return {};
        }
        // The company id is read from the batch list, as this test knows it from there. The list
        // shows a company's newest batch, which is the one just completed, so the search finds it.
        for (const auto &item : list()) {
            if (item.value("id", std::int64_t(0)) == batch)
                return {batch, item.value("company_id", std::int64_t(0))};
        }
        return {};
    }

    // A refused request gives a null Json, which loops zero times and has size 0, so callers need
    // no check of their own before iterating.
    Json list() {
        const auto answer = call("GET", "batches");
        return answer.status == 200 ? answer.body.value("items", Json::array()) : Json();
    }

    // Returns null when the company is not listed; at() on a null value throws, so a test that
    // reads a field from it fails instead of going on.
    Json itemOf(std::int64_t companyId) {
        for (const auto &item : list()) {
            if (item.value("company_id", std::int64_t(0)) == companyId)
                return item;
        }
        return Json();
    }

    // Counts top-level records straight from the store. A full importCompany gives 5: two
    // products, one sale, one entry and one adjustment.
    std::int64_t records(std::int64_t batch) {
        std::int64_t total = 0;
        for (const char *kind : {"products", "sales", "stock-entries", "stock-adjustments"})
            total += sandbox::caxtorRecordCount(server().store(), batch, kind);
        return total;
    }

    // The document is a parameter of its own so that a test can name the right company with
    // another spelling or with a wrong document.
    Json company(const Imported &imported, const std::string &document) {
        return Json{{"company_id", imported.companyId}, {"company_document", document}};
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and data row, and skips the function when init
    // fails, so no test runs without a token.
    void init() {
        m_standIn = std::make_unique<test_support::InProcessSandbox>();
        QVERIFY(!m_standIn->token().empty());
    }
    void cleanup() { m_standIn.reset(); }

    // One item per company, its newest batch, newest company first.
    void listsTheLastBatchOfEveryCompany() {
        // The order of the three starts matters: the first company, the second, then the first
        // again. Three batches are stored, but two items are expected, and the restarted company
        // comes first because its batch is the newest.
        const auto a = importCompany(documentA, "hash-a1");
        const auto b = importCompany(documentB, "hash-b1");
        QVERIFY(a.batch > 0 && b.batch > 0);
        const auto running = startCaxtor(documentA, "hash-a2");
        QCOMPARE(running.status, 200);
        const auto runningBatch = running.body.at("batch_id").get<std::int64_t>();

        const Json items = list();
        QCOMPARE(items.size(), std::size_t(2));
        // Works on a copy, since created_at differs from run to run: it is checked for being
        // filled in and then removed, so the rest can be compared whole.
        Json first = items[0];
        QVERIFY(!first.at("created_at").get<std::string>().empty());
        first.erase("created_at");
        // The expected object has no mapped_items, so a running batch must not show that field,
        // while the completed one below does.
        QCOMPARE(q(first.dump()), q(Json{{"id", runningBatch},
                                         {"company_id", a.companyId},
                                         {"source_type", "caxtor"},
                                         {"company_name", std::string("Loja ") + documentA},
                                         {"company_document", documentA},
                                         {"mode", "with_movements"},
                                         {"status", "running"},
                                         {"import_session_status", "implantacao"},
                                         {"rollback_status", ""}}
                                        .dump()));
        QCOMPARE(items[1].at("id").get<std::int64_t>(), b.batch);
        QCOMPARE(q(items[1].at("status")), "completed");
        // Five top-level records; the items and payments inside the sale and the entry are not
        // counted.
        QCOMPARE(items[1].at("mapped_items").get<std::int64_t>(), std::int64_t(5));
        QVERIFY(a.companyId != b.companyId);

        QCOMPARE(call("GET", "batches", {}, false).status, 401);
    }

    // The preview counts what the run then erases, for that company only; its batches show as
    // rolled back while the company stays open for a new import.
    void cleanupErasesOnlyThatCompany() {
        const auto a = importCompany(documentA, "hash-a");
        const auto b = importCompany(documentB, "hash-b");
        QVERIFY(a.batch > 0 && b.batch > 0);
        // With company id 1 this reads "LIMPAR EMPRESA 1 12.345.678/0001-90".
        const std::string phrase =
            "LIMPAR EMPRESA " + std::to_string(a.companyId) + " " + documentA;
        // The figures follow from what importCompany sends: one sale with its two items and one
        // payment, and two products. The four stock movements match the three items of the entry
        // plus the adjustment. The key order is part of the comparison, because the dumped texts
        // are compared.
        const Json counts{{"sales", 1},
                          {"sale_items", 2},
                          {"sale_payments", 1},
                          {"stock_movements", 4},
                          {"products", 2}};

        const auto preview = post("company-cleanup/preview", company(a, documentA));
        QCOMPARE(preview.status, 200);
        QCOMPARE(q(preview.body.at("confirmation")), q(phrase));
        QCOMPARE(q(preview.body.at("counts").dump()), q(counts.dump()));

        // The bare digits are accepted as the company's document, so the refusal below comes from
        // the phrase alone. The five records counted after it show that a refused run erases
        // nothing.
        Json run = company(a, "12345678000190"); // punctuation does not matter
        run["confirmation"] = "limpar empresa";
        const auto refused = post("company-cleanup/run", run);
        QCOMPARE(refused.status, 422);
        QCOMPARE(q(refused.body.at("message")),
                 q("Confirmacao invalida. Digite exatamente: " + phrase));
        QCOMPARE(records(a.batch), std::int64_t(5));

        // Reuses the same body. The phrase must carry the punctuated document even though
        // company_document is sent as bare digits.
        run["confirmation"] = phrase;
        const auto done = post("company-cleanup/run", run);
        QCOMPARE(done.status, 200);
        QCOMPARE(q(done.body.at("counts").dump()), q(counts.dump()));
        QCOMPARE(records(a.batch), std::int64_t(0));
        QCOMPARE(records(b.batch), std::int64_t(5));
        // The company id is read through the stored batch, so this also relies on the batch row
        // outliving the cleanup of its records. The second company must still have its two groups.
        QVERIFY(sandbox::caxtorTaxGroups(server().store(),
                                         sandbox::caxtorBatch(server().store(), a.batch)->companyId)
                    .empty());
        QCOMPARE(sandbox::caxtorTaxGroups(
                     server().store(), sandbox::caxtorBatch(server().store(), b.batch)->companyId)
                     .size(),
                 std::size_t(2));

        // The rollback reports the same five records that were erased, and the session status
        // stays open, which is what allows the new start at the end.
        const Json item = itemOf(a.companyId);
        QCOMPARE(q(item.at("status")), "rolled_back");
        QCOMPARE(q(item.at("rollback_status")), "completed");
        QCOMPARE(item.at("rollback_items").get<std::int64_t>(), std::int64_t(5));
        QCOMPARE(q(item.at("import_session_status")), "implantacao");
        QCOMPARE(q(itemOf(b.companyId).at("status")), "completed");

        // A company already emptied can still be previewed; it answers with zero counts and not
        // with an error.
        const auto again = post("company-cleanup/preview", company(a, documentA));
        QCOMPARE(again.body.at("counts").at("sales").get<int>(), 0);
        // The company stays: the same base is imported again under it.
        const auto restart = startCaxtor(documentA, "hash-a");
        QCOMPARE(restart.status, 200);
        QCOMPARE(q(restart.body.at("company_action")), "linked");
    }

    // After the finalize nothing more is imported, cleaned or finalized for that company.
    void finalizeLocksTheDeployment() {
        const auto a = importCompany(documentA, "hash-a");
        const auto b = importCompany(documentB, "hash-b");
        QVERIFY(a.batch > 0 && b.batch > 0);
        // Leaves a batch open on purpose. Starting an open base again is normally answered as a
        // duplicate, so "hash-open" in the loop below shows that the finalized state is checked
        // before that, while "hash-new" covers a base the company has not sent.
        const auto open = startCaxtor(documentA, "hash-open");
        QCOMPARE(open.status, 200);
        const std::string phrase =
            "FINALIZAR IMPLANTACAO " + std::to_string(a.companyId) + " " + documentA;

        Json body = company(a, documentA);
        // The phrase stops before the document, so a correct beginning is not enough. The status
        // read afterwards shows that the refusal changed nothing.
        body["confirmation"] = "FINALIZAR IMPLANTACAO " + std::to_string(a.companyId);
        QCOMPARE(post("company-finalize", body).status, 422);
        QCOMPARE(q(itemOf(a.companyId).at("import_session_status")), "implantacao");

        // This body is sent twice: it finalizes the company here, and further down the same valid
        // request is refused because the company is already finalized.
        body["confirmation"] = phrase;
        const auto done = post("company-finalize", body);
        QCOMPARE(done.status, 200);
        QCOMPARE(q(done.body.at("import_session_status")), "finalizada");
        QCOMPARE(q(itemOf(a.companyId).at("import_session_status")), "finalizada");

        const std::string refusal = sandbox::deploymentFinalizedMessage;
        for (const char *hash : {"hash-new", "hash-open"}) {
            const auto start = startCaxtor(documentA, hash);
            QCOMPARE(start.status, 422);
            QCOMPARE(q(start.body.dump()), q(Json{{"ok", false}, {"message", refusal}}.dump()));
        }
        const std::string finalized = "A implantacao desta empresa ja foi finalizada.";
        QCOMPARE(q(post("company-finalize", body).body.at("message")), q(finalized));
        QCOMPARE(q(post("company-cleanup/preview", company(a, documentA)).body.at("message")),
                 q(finalized));
        // Finalizing locks the company but keeps its imported records.
        QCOMPARE(records(a.batch), std::int64_t(5));
        // Other companies go on as before.
        QCOMPARE(startCaxtor(documentB, "hash-b2").status, 200);
    }

    void requestsNamingACompanyAreChecked_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body"); // {id} stands for the imported company's id
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString badId = "Informe company_id como numero inteiro.";
        // The quotes around {id} stay after the replacement, so the id arrives as text, such as
        // "1", and is refused although its digits are right.
        QTest::newRow("id as text")
            << "company-finalize"
            << R"({"company_id":"{id}","company_document":"x"})" << 422 << badId;
        QTest::newRow("id missing") << "company-cleanup/preview"
                                    << R"({"company_document":"x"})" << 422 << badId;
        QTest::newRow("document missing")
            << "company-cleanup/run"
            << R"({"company_id":{id}})" << 422 << "Informe company_document como texto.";
        // A well-formed request for a company that does not exist gives 404, while bad fields give
        // 422.
        QTest::newRow("unknown company")
            << "company-cleanup/preview"
            << R"({"company_id":999,"company_document":"98765432000110"})" << 404
            << "Empresa nao encontrada.";
        // The confirmation is wrong here too, yet the message is about the document, so the
        // document is compared before the phrase.
        QTest::newRow("other document")
            << "company-finalize"
            << R"({"company_id":{id},"company_document":"98765432000110","confirmation":""})" << 422
            << "O documento informado nao confere com a empresa.";
        // Valid JSON, but a list: a body that is no object gets 400 before any field is looked at.
        QTest::newRow("not an object")
            << "company-cleanup/run"
            << "[1]" << 400 << "O corpo da requisicao deve ser um objeto JSON.";
    }
    void requestsNamingACompanyAreChecked() {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        const auto a = importCompany(documentA, "hash-a");
        QVERIFY(a.batch > 0);
        // Bodies without {id} pass through unchanged, which leaves the fixed id 999 and the list
        // body as written.
        const std::string text = body.replace("{id}", QString::number(a.companyId)).toStdString();

        const auto answer = call("POST", path.toStdString(), text);
        QCOMPARE(answer.status, status);
        QCOMPARE(q(answer.body.dump()),
                 q(Json{{"ok", false}, {"message", message.toStdString()}}.dump()));
        // The same text without a token gives 401 even for the malformed rows, so the token is
        // checked before the body.
        QCOMPARE(call("POST", path.toStdString(), text, false).status, 401);
        // Whatever the reason for the refusal, the imported records and the open session must be
        // as they were.
        QCOMPARE(records(a.batch), std::int64_t(5));
        QCOMPARE(q(itemOf(a.companyId).at("import_session_status")), "implantacao");
    }
};

QTEST_GUILESS_MAIN(BatchEndpointsTest)
#include "BatchEndpointsTest.moc"
