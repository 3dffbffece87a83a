/*
 * Runs the rollback screen's state object against a server living in the same process, with no
 * window. initTestCase takes a session from that server and registers its token there. The test
 * then imports two companies through plain posts, and RollbackPageState lists, cleans and
 * finalizes one of them. RecordingInteraction plays the operator: phrases are queued before an
 * action, and dialogs, notifications and messages are read back after it. The steps build on one
 * another, so their order matters.
 */
#include "batches/RollbackPageState.h"
#include "service/HttpClient.h"
#include "service/Login.h"
#include "support/AwaitTask.h"
#include "support/InProcessSandbox.h"
#include "support/RecordingInteraction.h"

#include <QTest>

using test_support::awaitTask;
using ListStatus = RollbackPageState::ListStatus;

namespace {

// documentA is the company that gets cleaned and finalized; documentB is imported beside it to
// show that it stays untouched.
const QString documentA = QStringLiteral("12345678000190");
const QString documentB = QStringLiteral("98765432000110");

} // namespace

// The screen's operations against the stand-in: what one lists, previews, cleans and
// finalizes, the other understands.
class RollbackStandInTest : public QObject {
    Q_OBJECT

    test_support::InProcessSandbox m_standIn;
    HttpClient m_http;
    TrasvikSession m_session;

    using Reply = test_support::StandInAnswer;

    Reply post(const QString &path, const Json &body) {
        return m_standIn.post("/api/base-import/" + path.toStdString(), body);
    }

    // Returns the whole reply, not just the id, because the test needs to see refusals as well as
    // successes.
    Reply startCaxtor(const QString &document, const char *hash) {
        return post(QStringLiteral("caxtor/start"),
                    Json{{"source_file", "dados.db"},
                         {"source_hash", hash},
                         {"import_profile", "with_movements"},
                         {"import_stock_quantity", false},
                         {"company",
                          {{"trade_name", "Loja " + document.toStdString()},
                           {"document", document.toStdString()}}},
                         {"counts", Json::object()}});
    }

    // A batch left running with a product and a sale of two items and one payment.
    void importCompany(const QString &document) {
        const Reply start = startCaxtor(document, "hash");
        QCOMPARE(start.status, 200);
        const std::int64_t id = start.body.value("batch_id", std::int64_t(0));
        QCOMPARE(post(QStringLiteral("caxtor/products"),
                      Json{{"batch_id", id}, {"products", {{{"legacy_id", "1"}}}}})
                     .status,
                 200);
        // One sale holding two empty items and one payment; the counts expected in the cleanup
        // dialog come from here.
        QCOMPARE(post(QStringLiteral("caxtor/sales"),
                      Json{{"batch_id", id},
                           {"sales", Json::parse(R"([{"items":[{},{}],"payments":[{}]}])")}})
                     .status,
                 200);
    }

private Q_SLOTS:
    void initTestCase() {
        m_session = m_standIn.programSession();
        m_standIn.useToken(m_session.token.toStdString());
    }

    void cleanThenFinalizeACompany() {
        importCompany(documentA);
        importCompany(documentB);
        RecordingInteraction interaction;
        auto state = std::make_shared<RollbackPageState>(interaction, m_http, m_session);
        awaitTask(state->reloadBatches());
        QCOMPARE(state->batches().size(), 2);
        // documentA was imported first yet stands last: the newer batch leads the list.
        const ImportBatch a = state->batches().last();
        QCOMPARE(a.companyDocument, documentA);
        QCOMPARE(a.status, QStringLiteral("running"));
        QVERIFY(state->canActOn(a));

        // The phrase must be queued before the cleanup starts, since the dialog takes its answer
        // while the task runs. It carries both the company's id and its document.
        interaction.typedPhrases.enqueue(
            QStringLiteral("LIMPAR EMPRESA %1 %2").arg(a.companyId).arg(documentA));
        awaitTask(state->confirmCompanyCleanup(a));
        QCOMPARE(interaction.phraseDialogs.size(), 1);
        // mid(3, 5) skips the first three lines of the dialog and takes the five counts after
        // them.
        QCOMPARE(interaction.phraseDialogs[0].lines.mid(3, 5),
                 QStringList({"Vendas: 1", "Itens de venda: 2", "Pagamentos: 1",
                              "Movimentos de estoque: 0", "Produtos: 1"}));
        QCOMPARE(interaction.notifications, QList<QString>({"Empresa limpa."}));
        // Polls until the list is Ready again, so the batch read next has its state from after the
        // cleanup.
        QTRY_COMPARE(state->listStatus(), ListStatus::Ready);
        const ImportBatch cleaned = state->batches().last();
        QCOMPARE(cleaned.status, QStringLiteral("rolled_back"));
        QCOMPARE(cleaned.rollbackItems, std::optional<std::int64_t>(2));
        QVERIFY(state->canActOn(cleaned)); // the deployment is still open

        interaction.typedPhrases.enqueue(RollbackPageState::finalizePhrase(cleaned));
        awaitTask(state->confirmCompanyFinalize(cleaned));
        QVERIFY(interaction.messages.isEmpty());
        // Takes the last notification because the one from the cleanup is still in the list.
        QCOMPARE(interaction.notifications.last(), QStringLiteral("Implantacao finalizada."));
        QTRY_COMPARE(state->listStatus(), ListStatus::Ready);
        // Reverted and finalized: no longer listed.
        QCOMPARE(state->batches().size(), 1);
        QCOMPARE(state->batches().first().companyDocument, documentB);
        // A finalized company refuses a new import, while documentB, still open, accepts another
        // one.
        QCOMPARE(startCaxtor(documentA, "other").status, 422);
        QCOMPARE(startCaxtor(documentB, "other").status, 200);
    }
};

QTEST_GUILESS_MAIN(RollbackStandInTest)
#include "RollbackStandInTest.moc"
