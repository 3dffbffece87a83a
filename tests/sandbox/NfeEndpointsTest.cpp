/*
 * Drives the scan, import, finalize and rollback endpoints of a sandbox server that runs inside
 * the test process, and checks the HTTP answers against the batches in the server's store. Each
 * test gets a new server from init and drops it in cleanup, so ids and imported rows do not pass
 * from one test to the next. Requests go through post, which importBatch reduces to a batch id and
 * scanCounts to the counts of a company. A batch has to be imported before it can be finalized or
 * rolled back, and the tests follow that order.
 */
#include "Envelope.h"
#include "NfeStore.h"
#include "SandboxServer.h"
#include "support/InProcessSandbox.h"

#include <QTest>

#include <memory>

using sandbox::Json;
using sandbox::NfeBatchStatus;

namespace {

// JSON values compared as their text, which QCOMPARE can print.
QString text(const Json &value) {
    // The dump keeps types apart: the number 6 and the string "6" give different texts, because
    // strings keep their quotes.
    return QString::fromStdString(value.dump());
}

using Answer = test_support::StandInAnswer;
using test_support::StandInHeaders;

constexpr const char *demo = sandbox::nfeDemoIssuerDocument;
// A second issuer with 6 products of its own, which shows that a change to one company's batch
// leaves another company's rows alone.
constexpr const char *bakery = sandbox::nfeSmallIssuerDocument;

Json importBody(const std::string &document, bool products = true, bool participants = true) {
    return Json{
        {"company_document", document}, {"products", products}, {"participants", participants}};
}

Json changeBody(std::int64_t batchId, const char *phrase) {
    return Json{{"batch_id", batchId}, {"confirmation", phrase}};
}

} // namespace

class NfeEndpointsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::InProcessSandbox> m_standIn;

    SandboxServer &server() { return m_standIn->server(); }
    // As the program sends it: the bearer set, no X-Trasvik-Token.
    Answer post(const std::string &name, const Json &body, bool withToken = true) {
        return m_standIn->post("/api/base-import/contador-nfe/" + name, body,
                               withToken ? StandInHeaders::Bearer : StandInHeaders::None);
    }

    Json scanCounts(const std::string &document) {
        return post("scan", Json{{"company_document", document}}).body["counts"];
    }

    // Zero stands for a refused import, so callers check the id with QVERIFY before they use it. A
    // test that needs the status of a refusal calls post itself.
    std::int64_t importBatch(const Json &body) {
        const auto answer = post("import", body);
        return answer.status == 200 ? answer.body.value("batch_id", std::int64_t(0)) : 0;
    }

private Q_SLOTS:
    void init() {
        m_standIn = std::make_unique<test_support::InProcessSandbox>();
        // A failed check in init makes Qt Test skip the test function, so no test runs without a
        // login.
        QVERIFY(!m_standIn->token().empty());
    }
    void cleanup() { m_standIn.reset(); }

    void everyEndpointWantsAToken() {
        for (const char *name : {"scan", "import", "finalize", "rollback"}) {
            const auto answer = post(name, importBody(demo), false);
            QCOMPARE(answer.status, 401);
            QCOMPARE(text(answer.body["message"]), text(Json("Token ausente ou invalido.")));
        }
        // A request refused for its token leaves no trace in what the store reports as received.
        QVERIFY(server().store().received("/api/base-import/contador-nfe/").empty());
    }

    // The demo issuer, with or without punctuation: counts and its tax combinations, the
    // combination with most products first.
    void scanOfTheSeededIssuers() {
        for (const char *document : {demo, "19816041000188"}) {
            const auto answer = post("scan", Json{{"company_document", document}});
            QCOMPARE(answer.status, 200);
            QCOMPARE(text(answer.body["counts"]),
                     text(Json::parse(R"({"products":25,"participants":12,)"
                                      R"("existing_products":0,)"
                                      R"("existing_participants":0})")));
            const Json &profiles = answer.body["samples"]["tax_profiles"];
            // Also protects the lookup of profiles[0] below: on an empty list the test ends here.
            QVERIFY2(profiles.size() > 8, profiles.dump().c_str());
            QCOMPARE(text(profiles[0]), text(Json::parse(R"({"Cfop":"5102","csosn":"102",)"
                                                         R"("aliquotaicms":"0.00","codpis":"49",)"
                                                         R"("codcofins":"49","total":8})")));
            for (std::size_t i = 1; i < profiles.size(); ++i)
                QVERIFY(profiles[i - 1]["total"] >= profiles[i]["total"]);
        }
        QCOMPARE(text(scanCounts(bakery)["products"]), text(Json(6)));
        // The bakery is no company of the back-office demo, nor has that company notes here.
        QCOMPARE(m_standIn
                     ->post("/api/base-import/retaguarda/emitente-lookup",
                            Json{{"document", bakery}}, StandInHeaders::Token)
                     .status,
                 404);
        QCOMPARE(post("scan", Json{{"company_document", "11.222.333/0001-81"}}).status, 404);

        const auto unknown = post("scan", Json{{"company_document", "00.000.000/0001-00"}});
        QCOMPARE(unknown.status, 404);
        QCOMPARE(text(unknown.body["ok"]), text(Json(false)));
        // A document of blanks counts as missing input and gives 422, while a well-formed but
        // unknown one gives 404.
        QCOMPARE(post("scan", Json{{"company_document", "  "}}).status, 422);
    }

    // An import takes what no batch of the company holds; a rollback removes exactly its own
    // rows, so they count as new again.
    void importAndRollbackOfOneCompany() {
        // Three batches in a fixed order: the demo company's products, the bakery, then the demo
        // company again with both kinds asked for. The last one finds the 25 products already held
        // by the first and takes just the 12 participants.
        const auto products = importBatch(importBody(demo, true, false));
        const auto bakeryBatch = importBatch(importBody(bakery));
        const auto participants = importBatch(importBody("19816041000188"));
        QVERIFY(products && bakeryBatch && participants);
        QCOMPARE(sandbox::nfeBatch(server().store(), products)->products, 25);
        QCOMPARE(sandbox::nfeBatch(server().store(), products)->participants, 0);
        QCOMPARE(sandbox::nfeBatch(server().store(), participants)->products, 0);
        QCOMPARE(sandbox::nfeBatch(server().store(), participants)->participants, 12);
        QCOMPARE(sandbox::nfeBatch(server().store(), participants)->companyName,
                 std::string("SUPERMERCADO BOA COMPRA LTDA"));
        QCOMPARE(text(scanCounts(demo)["existing_products"]), text(Json(25)));

        // Both kinds are now held by batches, so there is nothing to import. The answer is a
        // refusal, not an empty batch.
        const auto nothingNew = post("import", importBody(demo));
        QCOMPARE(nothingNew.status, 422);

        const auto reverted = post("rollback", changeBody(products, "EXCLUIR NFE"));
        QCOMPARE(reverted.status, 200);
        QCOMPARE(text(reverted.body["status"]), text(Json("rolled_back")));
        // The record of the batch outlives its rollback; its status changes and its product count
        // drops to 0.
        const auto batch = sandbox::nfeBatch(server().store(), products);
        QCOMPARE(batch->status, NfeBatchStatus::rolledBack);
        QCOMPARE(batch->products, 0);
        QCOMPARE(sandbox::nfeBatch(server().store(), participants)->participants, 12);
        QCOMPARE(sandbox::nfeBatch(server().store(), bakeryBatch)->products, 6);
        QCOMPARE(text(scanCounts(demo)["existing_products"]), text(Json(0)));
        QCOMPARE(text(scanCounts(demo)["existing_participants"]), text(Json(12)));
        // The refused import used up no id and the rolled back id is not given out again: if
        // participants is 3, this batch is 4.
        QCOMPARE(importBatch(importBody(demo)), participants + 1);
    }

    void batchChanges_data() {
        QTest::addColumn<QString>("first");  // finalize or rollback, applied first; "" none
        QTest::addColumn<QString>("second"); // the change tried then
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("finalStatus"); // NfeBatchStatus
        // The states pass through the table as int, a type Qt Test can store and print without
        // further help.
        const int imported = int(NfeBatchStatus::imported);
        const int finalized = int(NfeBatchStatus::finalized);
        const int rolledBack = int(NfeBatchStatus::rolledBack);
        QTest::newRow("finalize") << ""
                                  << "finalize"
                                  << "FINALIZAR NFE" << 200 << finalized;
        QTest::newRow("finalize, wrong phrase") << ""
                                                << "finalize"
                                                << "EXCLUIR NFE" << 422 << imported;
        QTest::newRow("rollback, small letters") << ""
                                                 << "rollback"
                                                 << "excluir nfe" << 422 << imported;
        // Finalized and rolled back are both end states: the right phrase no longer helps, and the
        // refused change leaves the status as it was.
        QTest::newRow("finalize twice") << "finalize"
                                        << "finalize"
                                        << "FINALIZAR NFE" << 422 << finalized;
        QTest::newRow("rollback of finalized") << "finalize"
                                               << "rollback"
                                               << "EXCLUIR NFE" << 422 << finalized;
        QTest::newRow("finalize of rolled back") << "rollback"
                                                 << "finalize"
                                                 << "FINALIZAR NFE" << 422 << rolledBack;
    }
    void batchChanges() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, phrase);
        QFETCH(int, status);
        QFETCH(int, finalStatus);
        // The first change must succeed to bring the batch into its starting state, so it uses the
        // matching phrase and not the one of the row.
        const auto rightPhrase = [](const QString &change) {
            return change == "finalize" ? "FINALIZAR NFE" : "EXCLUIR NFE";
        };
        const auto batchId = importBatch(importBody(bakery));
        QVERIFY(batchId);
        if (!first.isEmpty())
            QCOMPARE(post(first.toStdString(), changeBody(batchId, rightPhrase(first))).status,
                     200);
        const auto answer =
            post(second.toStdString(), changeBody(batchId, phrase.toStdString().c_str()));
        QCOMPARE(answer.status, status);
        QCOMPARE(text(answer.body["ok"]), text(Json(status == 200)));
        QVERIFY(status == 200 || !answer.body.value("message", std::string()).empty());
        // Read from the store, so a refusal that still changed the batch would be noticed.
        QCOMPARE(int(sandbox::nfeBatch(server().store(), batchId)->status), finalStatus);
        // One batch was imported, so the next id is unknown. The phrase is right here, which
        // leaves the id as the sole ground for the 404.
        QCOMPARE(post(second.toStdString(), changeBody(batchId + 1, rightPhrase(second))).status,
                 404);
    }

    // From 2^63 on an id is no signed 64-bit number: refused, never wrapped and echoed.
    void idsPastTheSignedRangeAreRefused() {
        QVERIFY(importBatch(importBody(bakery)));
        // The two ends of the range: as a signed number 2^63 would turn into -9223372036854775808,
        // and 2^64 - 1 into -1.
        for (const std::uint64_t id : {std::uint64_t(1) << 63, ~std::uint64_t(0)}) {
            for (const char *change : {"finalize", "rollback"}) {
                // With the right phrase for each change, batch_id is what gets refused, and with
                // 422 as malformed input, not 404 as an unknown batch.
                const auto answer =
                    post(change,
                         Json{{"batch_id", id},
                              {"confirmation", std::string(change) == "finalize" ? "FINALIZAR NFE"
                                                                                 : "EXCLUIR NFE"}});
                QCOMPARE(answer.status, 422);
                QCOMPARE(text(answer.body["message"]),
                         text(Json("Informe batch_id como numero inteiro.")));
            }
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(NfeEndpointsTest)
#include "NfeEndpointsTest.moc"
