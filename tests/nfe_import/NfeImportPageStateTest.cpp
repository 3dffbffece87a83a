/*
 * Drives NfeImportPageState through scan, import, revert and finalize, and checks the status text,
 * notifications, batch field and HTTP requests that result. NfeScreen builds the state on a
 * RecordingInteraction, which answers phrase dialogs from a queue and records what is shown. The
 * long scenario talks to an InProcessSandbox whose store can be inspected; other tests queue exact
 * answers on a ScriptedHttpServer or feed JSON straight to ScanSummary. Queues must be filled
 * before the action that consumes them, and an import needs a successful scan first. Actions
 * return tasks, which awaitTask runs to their end.
 */
#include "nfe_import/NfeImportPageState.h"
#include "NfeStore.h"
#include "nfe_import/ScanSummary.h"
#include "service/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/InProcessSandbox.h"
#include "support/RecordingInteraction.h"
#include "support/ScriptedHttpServer.h"

#include <QPointer>
#include <QTest>

using test_support::awaitTask;
using test_support::InProcessSandbox;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;

namespace {

// The screen's state as the window opens it, with scripted dialogs.
struct NfeScreen {
    // The state is constructed from interaction and http, so both are declared before it: members
    // initialise in this order and are destroyed in reverse, which releases this hold on the state
    // first.
    RecordingInteraction interaction;
    HttpClient http;
    // Shared rather than held by value, because a running request also keeps the state alive;
    // screenLeftWhileARequestRuns resets this pointer to show it.
    std::shared_ptr<NfeImportPageState> state;

    explicit NfeScreen(const QString &url, const QString &token = QStringLiteral("tok-1")) {
        state = std::make_shared<NfeImportPageState>(
            interaction, http, TrasvikSession{url, token, QStringLiteral("Ana")});
    }
    NfeImportPageState &operator*() const { return *state; }
    NfeImportPageState *operator->() const { return state.get(); }
};

// A scan answer with the given tax combinations (objects of "total" n), or none.
QByteArray scanAnswer(int combinations = 0) {
    // With no combinations this stays an empty array, so the answer still has the list but yields
    // no summary lines.
    Json profiles = Json::array();
    // Each combination differs only in code and total: scanAnswer(3) gives 5101 with 40, 5102 with
    // 39 and 5103 with 38, so a wrong order or cut-off shows in the lines.
    for (int i = 0; i < combinations; ++i)
        profiles.push_back(Json{{"Cfop", std::to_string(5101 + i)},
                                {"csosn", "102"},
                                {"aliquotaicms", "0.00"},
                                {"codpis", "49"},
                                {"codcofins", "49"},
                                {"total", 40 - i}});
    Json answer{{"ok", true},
                {"counts",
                 {{"products", 40},
                  {"participants", 7},
                  {"existing_products", 2},
                  {"existing_participants", 1}}}};
    // Assigning through the missing "samples" key creates that object.
    answer["samples"]["tax_profiles"] = profiles;
    return QByteArray::fromStdString(answer.dump());
}

// Tests compare against this text to prove that a refused or cancelled action left the status line
// untouched.
const QString initialStatus = QStringLiteral("Informe o CNPJ/CPF e confira os dados da NF-e.");

} // namespace

// Every test builds its own server and screen, so no batch, token or queued answer carries over
// from one row or test to the next.
class NfeImportPageStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensFromTheSession() {
        NfeScreen screen(QStringLiteral("https://retaguarda.example.com/"));
        // The address is shown as the session gave it, final slash included; the slash is dropped
        // only when a request path is built, as requestConventions checks.
        QCOMPARE(screen->url(), QStringLiteral("https://retaguarda.example.com/"));
        QCOMPARE(screen->token(), QStringLiteral("tok-1"));
        QCOMPARE(screen->connectedLabel(), QStringLiteral("Conectado: Ana"));
        QCOMPARE(screen->statusText(), initialStatus);
        QVERIFY(screen->companyDocument().isEmpty());
        QVERIFY(screen->batchIdText().isEmpty());
        QVERIFY(screen->importProducts());
        QVERIFY(screen->importParticipants());
        QVERIFY(!screen->scanResult());
        QVERIFY(!screen->lastBatchId());
        QCOMPARE(screen->batchFieldLabel(), QStringLiteral("ID do lote"));
        // Scanning is offered even with an empty document, while importing stays closed until a
        // scan has succeeded.
        QVERIFY(screen->canScan());
        QVERIFY(!screen->canImport());
        // The batch buttons are open although the field is empty: the number is checked when the
        // action runs, see batchFieldMustNameABatch.
        QVERIFY(screen->canChangeBatch());
    }

    // The whole screen against the stand-in: scan, import, scan again, revert, import the
    // participants alone, finalize, and a refused revert of the finalized batch.
    void scanImportRevertAndFinalizeAgainstTheStandIn() {
        InProcessSandbox sandbox;
        // A reference into the running server, so later checks read the batches as the requests
        // left them.
        SandboxStore &store = sandbox.server().store();
        const auto &options = sandbox.server().options();
        // The sandbox needs a token it issued itself, so the demo user is checked first; the
        // result is dereferenced below and must hold a user.
        const auto user = store.checkCredentials(options.demoUser, options.demoPassword);
        QVERIFY(user);
        // The two extra slashes must not reach the request paths, which are compared in full at
        // the end of the test.
        NfeScreen screen(sandbox.baseUrl() + QStringLiteral("//"),
                         QString::fromStdString(store.issueToken(*user)));
        // The blanks around the document are trimmed before sending, but its punctuation stays, as
        // the first recorded body shows.
        screen->setCompanyDocument(QStringLiteral("  19.816.041/0001-88 "));

        awaitTask(screen->scanSource());
        QCOMPARE(screen->statusText(), QStringLiteral("Encontrado: 25 produtos e 12 participantes. "
                                                      "Ja existem: 0 produtos e 0 participantes."));
        QVERIFY(screen->canImport());
        // The summary stops at eight combinations, so this count is the cap and not necessarily
        // the number the scan returned.
        const QStringList lines = ScanSummary(*screen->scanResult()).lines();
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.first(),
                 QStringLiteral("CFOP 5102 | 102 | ICMS 0.00 | PIS 49 | COFINS 49 | 8 produtos"));

        // A successful import writes the new batch number into the batch field, so the revert
        // below acts on batch 1 without anyone typing it.
        awaitTask(screen->import());
        QCOMPARE(screen->statusText(), QStringLiteral("Importacao concluida. Lote 1 criado."));
        QCOMPARE(screen->lastBatchId(), std::optional<std::int64_t>(1));
        QCOMPARE(screen->batchIdText(), QStringLiteral("1"));
        QCOMPARE(screen->batchFieldLabel(), QStringLiteral("ID do lote (ultimo: 1)"));
        QVERIFY(screen->scanResult()); // an import keeps the scan
        QCOMPARE(sandbox::nfeBatch(store, 1)->products, 25);
        QCOMPARE(sandbox::nfeBatch(store, 1)->participants, 12);

        // Scanning again after the import reports the same source totals, but now all 25 products
        // and 12 participants count as existing.
        awaitTask(screen->scanSource());
        QCOMPARE(screen->statusText(),
                 QStringLiteral("Encontrado: 25 produtos e 12 participantes. "
                                "Ja existem: 25 produtos e 12 participantes."));

        // The phrase must be queued before the revert starts, since the scripted dialog takes its
        // answer from this queue.
        screen.interaction.typedPhrases.enqueue(QStringLiteral("EXCLUIR NFE"));
        awaitTask(screen->rollback());
        QCOMPARE(screen->statusText(), QStringLiteral("Lote 1 revertido."));
        // A reverted batch stays in the store with its new status; only its record counts fall to
        // zero.
        QCOMPARE(sandbox::nfeBatch(store, 1)->status, sandbox::NfeBatchStatus::rolledBack);
        QCOMPARE(sandbox::nfeBatch(store, 1)->products, 0);
        QCOMPARE(sandbox::nfeBatch(store, 1)->participants, 0);

        // The scan from before the revert is still held, so a new import can start at once; with
        // products off, batch 2 receives participants alone.
        screen->setImportProducts(false);
        awaitTask(screen->import());
        QCOMPARE(screen->batchIdText(), QStringLiteral("2"));
        QCOMPARE(sandbox::nfeBatch(store, 2)->products, 0);
        QCOMPARE(sandbox::nfeBatch(store, 2)->participants, 12);

        // Finalize takes batch 2 from the field that the second import filled.
        awaitTask(screen->finalize());
        QCOMPARE(screen->statusText(), QStringLiteral("Lote 2 finalizado."));
        QCOMPARE(sandbox::nfeBatch(store, 2)->status, sandbox::NfeBatchStatus::finalized);
        QCOMPARE(screen.interaction.phraseDialogs.size(), 1); // only the revert asked

        // The right phrase gets past the dialog, so this refusal comes from the service, and the
        // batch keeps its 12 participants.
        screen.interaction.typedPhrases.enqueue(QStringLiteral("EXCLUIR NFE"));
        awaitTask(screen->rollback());
        const QString refused =
            QStringLiteral("Lote 2 ja foi finalizado e nao pode mais ser alterado.");
        QCOMPARE(screen->statusText(), refused);
        // The refusal is the only notification of the whole run: successful actions report through
        // the status line alone.
        QCOMPARE(screen.interaction.notifications, QStringList{refused});
        QVERIFY(!screen->busy());
        QCOMPARE(sandbox::nfeBatch(store, 2)->participants, 12);

        // Requests are recorded in the order sent: scan, import, scan, revert, import, finalize,
        // revert. That makes seven, with the first revert at index 3 and the finalize at index 5.
        QStringList bodies;
        for (const auto &request : store.received("/api/base-import/contador-nfe/"))
            bodies << QString::fromStdString(request.path + " " + request.body);
        QCOMPARE(bodies.size(), 7);
        QCOMPARE(bodies[0], QStringLiteral("/api/base-import/contador-nfe/scan "
                                           R"({"company_document":"19.816.041/0001-88"})"));
        QCOMPARE(bodies[1],
                 QStringLiteral("/api/base-import/contador-nfe/import "
                                R"({"company_document":"19.816.041/0001-88","products":true,)"
                                R"("participants":true})"));
        QCOMPARE(bodies[3], QStringLiteral("/api/base-import/contador-nfe/rollback "
                                           R"({"batch_id":1,"confirmation":"EXCLUIR NFE"})"));
        // The service expects a confirmation phrase here too, but finalize supplies it itself
        // without a dialog.
        QCOMPARE(bodies[5], QStringLiteral("/api/base-import/contador-nfe/finalize "
                                           R"({"batch_id":2,"confirmation":"FINALIZAR NFE"})"));
    }

    // Every trailing "/" goes, the token travels untrimmed in both bearer headers.
    void requestConventions() {
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, scanAnswer()));
        // Blanks around the address are trimmed along with the slashes; if either survived, the
        // path check below would fail.
        NfeScreen screen(QStringLiteral(" ") + server.origin() + QStringLiteral("/// "),
                         QStringLiteral("tok 1"));
        awaitTask(screen->scanSource());
        QCOMPARE(server.requests().size(), 1);
        const auto &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api/base-import/contador-nfe/scan"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok 1"));
        // This header carries the bare token, while Authorization puts "Bearer " before it.
        QCOMPARE(request.headers.value("x-spreadsheet-import-token"), QByteArray("tok 1"));
        QVERIFY(!request.headers.contains("x-trasvik-token"));
    }

    // An empty token stops an action before any request: it shows the login message as status and
    // as notification, and leaves the state idle.
    void withoutTokenNothingIsSent() {
        ScriptedHttpServer server;
        NfeScreen screen(server.origin(), QString());
        // A valid batch number makes sure finalize is refused for the missing token and not for
        // the batch field.
        screen->setBatchIdText(QStringLiteral("4"));
        awaitTask(screen->scanSource());
        awaitTask(screen->finalize());
        const QString text = QStringLiteral("Faca login na retaguarda antes.");
        QCOMPARE(screen->statusText(), text);
        // One notification for each of the two actions; a repeated message is not suppressed.
        QCOMPARE(screen.interaction.notifications, QStringList({text, text}));
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!screen->busy());
    }

    // "Reverter" asks for the phrase first; only the phrase itself, blanks around it aside,
    // lets the request go.
    void rollbackAsksForThePhrase_data() {
        QTest::addColumn<QStringList>("typed"); // empty: the dialog is cancelled
        QTest::addColumn<bool>("posted");
        // The typed text is compared after trimming and with case: "  EXCLUIR NFE \t" passes,
        // "excluir nfe" does not.
        QTest::newRow("typed right") << QStringList{"EXCLUIR NFE"} << true;
        QTest::newRow("with blanks") << QStringList{"  EXCLUIR NFE \t"} << true;
        QTest::newRow("small letters") << QStringList{"excluir nfe"} << false;
        QTest::newRow("cancelled") << QStringList() << false;
    }
    void rollbackAsksForThePhrase() {
        QFETCH(QStringList, typed);
        QFETCH(bool, posted);
        ScriptedHttpServer server;
        // The answer is queued for every row, though only the accepted phrases lead to a request
        // that uses it.
        server.enqueue(Answer::json(200, R"({"ok":true})"));
        NfeScreen screen(server.origin());
        // The blanks around the number are ignored: " 12 " becomes batch_id 12 in the body.
        screen->setBatchIdText(QStringLiteral(" 12 "));
        // For the cancelled row nothing is queued, and the scripted dialog then counts as
        // cancelled.
        for (const QString &text : typed)
            screen.interaction.typedPhrases.enqueue(text);

        awaitTask(screen->rollback());
        QCOMPARE(screen.interaction.phraseDialogs.size(), 1);
        const PhraseDialog &dialog = screen.interaction.phraseDialogs.first();
        QCOMPARE(dialog.title, QStringLiteral("Reverter lote NF-e"));
        QCOMPARE(dialog.fieldLabel, QStringLiteral("Digite EXCLUIR NFE"));
        QCOMPARE(dialog.phrase, QStringLiteral("EXCLUIR NFE"));
        QCOMPARE(dialog.cancelText, QStringLiteral("Cancelar"));
        QCOMPARE(dialog.acceptText, QStringLiteral("Confirmar"));
        // The dialog is told not to stay open on a mismatch, so a wrong phrase ends the attempt
        // and the user has to start the revert again.
        QVERIFY(!dialog.keepOpenOnMismatch);

        QCOMPARE(server.requests().size(), posted ? 1 : 0);
        // A wrong phrase and a cancelled dialog end alike: no request, no notification and the old
        // status text.
        QCOMPARE(screen->statusText(),
                 posted ? QStringLiteral("Lote 12 revertido.") : initialStatus);
        QVERIFY(screen.interaction.notifications.isEmpty());
        if (posted) {
            QCOMPARE(server.requests().first().path,
                     QByteArray("/api/base-import/contador-nfe/rollback"));
            // The body is the same for "  EXCLUIR NFE \t" as for the exact phrase, so the typed
            // blanks are never sent.
            QCOMPARE(server.requests().first().body,
                     QByteArray(R"({"batch_id":12,"confirmation":"EXCLUIR NFE"})"));
        }
    }

    // Finalize opens no phrase dialog, unlike the revert, and sends its fixed confirmation with
    // the batch number from the field.
    void finalizePostsAtOnce() {
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, R"({"ok":true})"));
        NfeScreen screen(server.origin());
        screen->setBatchIdText(QStringLiteral("7"));
        awaitTask(screen->finalize());
        QVERIFY(screen.interaction.phraseDialogs.isEmpty());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path,
                 QByteArray("/api/base-import/contador-nfe/finalize"));
        QCOMPARE(server.requests().first().body,
                 QByteArray(R"({"batch_id":7,"confirmation":"FINALIZAR NFE"})"));
        QCOMPARE(screen->statusText(), QStringLiteral("Lote 7 finalizado."));
    }

    // Five field texts for each of the two batch actions give ten rows, since revert and finalize
    // must apply the same rule.
    void batchFieldMustNameABatch_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("finalize");
        // Only a whole number above zero names a batch. "1.5" is refused here, whereas a decimal
        // batch_id in an import answer is cut to its whole part.
        for (const char *text : {"", "0", "-4", "abc", "1.5"}) {
            QTest::addRow("revert '%s'", text) << QString::fromLatin1(text) << false;
            QTest::addRow("finalize '%s'", text) << QString::fromLatin1(text) << true;
        }
    }
    void batchFieldMustNameABatch() {
        QFETCH(QString, field);
        QFETCH(bool, finalize);
        ScriptedHttpServer server;
        NfeScreen screen(server.origin());
        screen->setBatchIdText(field);
        // With the right phrase waiting, a revert that skipped the field check would go on to open
        // the dialog and send a request, and the checks below would catch it.
        screen.interaction.typedPhrases.enqueue(QStringLiteral("EXCLUIR NFE"));
        awaitTask(finalize ? screen->finalize() : screen->rollback());
        QCOMPARE(screen.interaction.notifications, QStringList{"Informe o ID do lote."});
        QVERIFY(screen.interaction.phraseDialogs.isEmpty());
        QVERIFY(server.requests().isEmpty());
        // The message about the field appears only as a notification; the status line keeps its
        // text.
        QCOMPARE(screen->statusText(), initialStatus);
    }

    // With both chips off an import has nothing to ask for, so it is refused locally and the state
    // stays idle.
    void importNeedsAChip() {
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, scanAnswer()));
        NfeScreen screen(server.origin());
        // The scan comes first so that the import is refused for the chips and not for a missing
        // scan result.
        awaitTask(screen->scanSource());
        screen->setImportProducts(false);
        screen->setImportParticipants(false);
        // The scan has already replaced the initial status, so the text is captured here for
        // comparison.
        const QString status = screen->statusText();
        awaitTask(screen->import());
        QCOMPARE(screen.interaction.notifications,
                 QStringList{"Escolha produtos, participantes ou ambos."});
        QCOMPARE(server.requests().size(), 1); // the scan only
        QCOMPARE(screen->statusText(), status);
        QVERIFY(!screen->busy());
    }

    // Counts that are absent or null read as 0, and an answer without the "counts" object is still
    // a successful scan.
    void scanCounts_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("status");
        QTest::newRow("all four") << scanAnswer()
                                  << "Encontrado: 40 produtos e 7 participantes. Ja existem: 2 "
                                     "produtos e 1 participantes.";
        QTest::newRow("no counts") << QByteArray(R"({"ok":true})")
                                   << "Encontrado: 0 produtos e 0 participantes. Ja existem: 0 "
                                      "produtos e 0 participantes.";
        // Only "participants" has a usable number: "products" and "existing_participants" are
        // missing and "existing_products" is null, so the text shows 0, 3, 0 and 0.
        QTest::newRow("some counts")
            << QByteArray(R"({"ok":true,"counts":{"participants":3,"existing_products":null}})")
            << "Encontrado: 0 produtos e 3 participantes. Ja existem: 0 produtos e 0 "
               "participantes.";
    }
    void scanCounts() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, status);
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, answer));
        NfeScreen screen(server.origin());
        awaitTask(screen->scanSource());
        QCOMPARE(screen->statusText(), status);
        // The whole answer is kept, not just the counts; both sides are dumped from parsed JSON,
        // so spacing in the raw answer does not matter.
        QCOMPARE(screen->scanResult()->dump(), Json::parse(answer.toStdString()).dump());
        // Importing opens on the success of the scan and does not depend on the counts, which are
        // all 0 in the "no counts" row.
        QVERIFY(screen->canImport());
    }

    void summaryLines_data() {
        QTest::addColumn<QByteArray>("scan");
        QTest::addColumn<QStringList>("lines");
        Json twelve = Json::parse(scanAnswer(12).toStdString());
        QStringList eight;
        // The expected lines run from CFOP 5101 with 40 products to CFOP 5108 with 33; the
        // remaining four combinations are left out.
        for (int i = 0; i < 8; ++i)
            eight << QStringLiteral("CFOP %1 | 102 | ICMS 0.00 | PIS 49 | COFINS 49 | %2 produtos")
                         .arg(5101 + i)
                         .arg(40 - i);
        QTest::newRow("12 combinations, first 8")
            << QByteArray::fromStdString(twelve.dump()) << eight;
        // Numbers are accepted where other answers carry text: 5102 prints as is and 18.0 keeps
        // its decimal. Missing texts leave an empty place between the bars, and a missing total
        // reads as 0.
        QTest::newRow("absent fields")
            << QByteArray(R"({"samples":{"tax_profiles":[{"Cfop":5102,"aliquotaicms":18.0}]}})")
            << QStringList{"CFOP 5102 |  | ICMS 18.0 | PIS  | COFINS  | 0 produtos"};
        QTest::newRow("no samples") << QByteArray(R"({"ok":true})") << QStringList();
        // An object in place of the array gives no lines instead of an error.
        QTest::newRow("no list") << QByteArray(R"({"samples":{"tax_profiles":{}}})")
                                 << QStringList();
    }
    void summaryLines() {
        QFETCH(QByteArray, scan);
        QFETCH(QStringList, lines);
        QCOMPARE(ScanSummary(Json::parse(scan.toStdString())).lines(), lines);
        QCOMPARE(ScanSummary::heading(), QStringLiteral("Principais combinacoes fiscais"));
    }

    // A failed scan shows why, and "Importar" waits for a new successful scan.
    void failedScan_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        // A message from the service is shown word for word, and the general text appears only
        // when there is none.
        QTest::newRow("message") << 404 << QByteArray(R"({"ok":false,"message":"Sem NF-e."})")
                                 << "Sem NF-e.";
        // A scan succeeds only if both the HTTP status and "ok" say so; this row and the next each
        // break one of the two.
        QTest::newRow("no message")
            << 200 << QByteArray(R"({"ok":false})") << "Nao foi possivel conferir.";
        QTest::newRow("ok with 422")
            << 422 << QByteArray(R"({"ok":true})") << "Nao foi possivel conferir.";
        QTest::newRow("message inside")
            << 500 << QByteArray(R"({"ok":false,"message":"Falha: Exception: x"})")
            << "Falha: Exception: x";
    }
    void failedScan() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        ScriptedHttpServer server;
        // Answers are served in the order queued: the good scan fills the result first, so the
        // failing one has something to clear.
        server.enqueue(Answer::json(200, scanAnswer(3)));
        server.enqueue(Answer::json(status, answer));
        NfeScreen screen(server.origin());
        awaitTask(screen->scanSource());
        QVERIFY(screen->canImport());
        awaitTask(screen->scanSource());
        QCOMPARE(screen->statusText(), shown);
        QCOMPARE(screen.interaction.notifications, QStringList{shown});
        // The older result is dropped, so an import cannot go ahead on a scan that the latest
        // attempt no longer confirms.
        QVERIFY(!screen->scanResult());
        QVERIFY(!screen->canImport());
        QVERIFY(!screen->busy());
    }

    void importAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("batch"); // 0: the import failed
        QTest::addColumn<QString>("status");
        const QString noNumber = QStringLiteral("A API nao retornou o numero do lote criado.");
        QTest::newRow("number") << QByteArray(R"({"ok":true,"batch_id":12})") << qint64(12)
                                << "Importacao concluida. Lote 12 criado.";
        // A decimal batch number is cut, not rounded: 12.9 gives batch 12.
        QTest::newRow("decimal") << QByteArray(R"({"ok":true,"batch_id":12.9})") << qint64(12)
                                 << "Importacao concluida. Lote 12 criado.";
        // A number sent as text is not converted, so "12" counts as missing although the service
        // answered ok.
        QTest::newRow("text") << QByteArray(R"({"ok":true,"batch_id":"12"})") << qint64(0)
                              << noNumber;
        QTest::newRow("absent") << QByteArray(R"({"ok":true})") << qint64(0) << noNumber;
        QTest::newRow("refused") << QByteArray(R"({"ok":false,"message":"Empresa bloqueada."})")
                                 << qint64(0) << "Empresa bloqueada.";
        QTest::newRow("refused, no message")
            << QByteArray(R"({"ok":false})") << qint64(0) << "Importacao falhou.";
    }
    void importAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, batch);
        QFETCH(QString, status);
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, scanAnswer()));
        server.enqueue(Answer::json(200, answer));
        NfeScreen screen(server.origin());
        // The document differs between scan and import, so the import body shows which of the two
        // values was used.
        screen->setCompanyDocument(QStringLiteral("111"));
        awaitTask(screen->scanSource());
        screen->setCompanyDocument(QStringLiteral(" 222 ")); // sent as the field holds it now
        // A number already in the field shows whether the import overwrites it: a success replaces
        // the 3, a failure must leave it.
        screen->setBatchIdText(QStringLiteral("3"));
        screen->setImportParticipants(false);
        awaitTask(screen->import());

        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests()[1].path, QByteArray("/api/base-import/contador-nfe/import"));
        QCOMPARE(server.requests()[1].body,
                 QByteArray(R"({"company_document":"222","products":true,"participants":false})"));
        QCOMPARE(screen->statusText(), status);
        // Zero marks a failed row, where no last batch is recorded and the error appears both as
        // status and as notification.
        if (batch) {
            QCOMPARE(screen->lastBatchId(), std::optional<std::int64_t>(batch));
            QCOMPARE(screen->batchIdText(), QString::number(batch));
            QVERIFY(screen.interaction.notifications.isEmpty());
        } else {
            QVERIFY(!screen->lastBatchId());
            QCOMPARE(screen->batchIdText(), QStringLiteral("3"));
            QCOMPARE(screen.interaction.notifications, QStringList{status});
        }
        // Unlike a failed scan, a failed import keeps the scan result, so the user can try again
        // without scanning.
        QVERIFY(screen->scanResult());
        QVERIFY(!screen->busy());
    }

    // While a request runs every action waits; once it ends they are back.
    void busyWhileARequestRuns() {
        ScriptedHttpServer server;
        // The delay leaves time to check the busy state before the answer ends the task.
        server.enqueue(Answer::json(200, scanAnswer()).delayedBy(std::chrono::milliseconds(200)));
        NfeScreen screen(server.origin());
        QList<bool> busySeen;
        // Connected before the scan starts, so the first change is recorded too; each entry is the
        // busy flag as a listener would read it at that moment.
        connect(screen.state.get(), &NfeImportPageState::changed, this,
                [&] { busySeen << screen->busy(); });
        auto task = screen->scanSource();
        // The scan marks the state busy before it hands back its task, so nothing has to be
        // awaited first.
        QVERIFY(screen->busy());
        QVERIFY(!screen->canScan() && !screen->canImport() && !screen->canChangeBatch());
        QVERIFY(!screen->chipsEnabled());
        QCOMPARE(screen->statusText(),
                 QStringLiteral("Conferindo origem NF-e, produtos e participantes..."));
        awaitTask(std::move(task));
        // The last signal arrives with busy already false, so a page that rereads the state on
        // each change ends with its buttons enabled.
        QCOMPARE(busySeen, QList<bool>({true, true, false}));
        QVERIFY(screen->canScan() && screen->canImport() && screen->canChangeBatch());
    }

    // Each guarded action asked for twice before the first answer arrives runs once: the state
    // refuses the second, whatever the buttons show.
    void eachActionRunsOnceWhenAskedTwice_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Conferir") << "scan";
        QTest::newRow("Importar") << "import";
        QTest::newRow("Finalizar") << "finalize";
        QTest::newRow("Reverter") << "rollback";
    }
    void eachActionRunsOnceWhenAskedTwice() {
        QFETCH(QString, action);
        ScriptedHttpServer server;
        // Three answers cover the longest case: the preparing scan for the import, the action
        // itself, and a second request if one were wrongly sent.
        for (int i = 0; i < 3; ++i)
            server.enqueue(
                Answer::json(200, scanAnswer()).delayedBy(std::chrono::milliseconds(50)));
        NfeScreen screen(server.origin());
        // Finalize and revert need a valid batch number, or they would stop before sending
        // anything.
        screen->setBatchIdText(QStringLiteral("12"));
        if (action == u"import")
            awaitTask(screen->scanSource());
        // This is 1 for the import, after its preparing scan, and 0 for the other actions.
        const qsizetype before = server.requests().size();
        const auto run = [&] {
            if (action == u"scan")
                return screen->scanSource();
            if (action == u"import")
                return screen->import();
            if (action == u"finalize")
                return screen->finalize();
            // Each call queues its own phrase, so a second revert cannot fail merely because the
            // queue is empty.
            screen.interaction.typedPhrases.enqueue(QStringLiteral("EXCLUIR NFE"));
            return screen->rollback();
        };
        // Both calls are made before either task is awaited; awaiting the first one earlier would
        // let the second run legitimately.
        auto first = run();
        auto second = run();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(server.requests().size() - before, 1);
    }

    // Leaving the screen while a request runs: the answer, good or bad, shows nothing, and
    // the request keeps the state alive only until it ends.
    void screenLeftWhileARequestRuns_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("scan succeeds") << 200 << scanAnswer(3);
        QTest::newRow("scan fails") << 422 << QByteArray(R"({"ok":false,"message":"x"})");
    }
    void screenLeftWhileARequestRuns() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        ScriptedHttpServer server;
        server.enqueue(Answer::json(status, answer).delayedBy(std::chrono::milliseconds(300)));
        NfeScreen screen(server.origin());
        // A QPointer turns null when its object is destroyed, so it follows the lifetime of the
        // state without extending it.
        QPointer<NfeImportPageState> watched = screen.state.get();
        auto task = screen->scanSource();
        // Leaving must happen with the request under way, so the test waits until the server has
        // received it.
        QTRY_COMPARE(server.requests().size(), 1);
        int changes = 0;
        // Connected only now, so the signals from the start of the scan are not counted, while one
        // caused by setShown(false) would be.
        connect(screen.state.get(), &NfeImportPageState::changed, this, [&] { ++changes; });
        screen->setShown(false);
        // From here the running task alone keeps the state alive, and the screen's arrow operator
        // must not be used because its pointer is null.
        screen.state.reset(); // the page lets go of its state
        QVERIFY(watched);
        awaitTask(std::move(task));
        // The state is gone once the task has ended, so nothing else was still holding it.
        QVERIFY(!watched);
        QCOMPARE(changes, 0);
        QVERIFY(screen.interaction.notifications.isEmpty());
    }

    // The screen closes while the phrase dialog is open: even a right phrase sends nothing.
    void screenLeftDuringThePhraseDialog() {
        ScriptedHttpServer server;
        RecordingInteraction interaction;
        interaction.typedPhrases.enqueue(QStringLiteral("EXCLUIR NFE"));
        HttpClient http;
        auto state = std::make_shared<NfeImportPageState>(
            interaction, http, TrasvikSession{server.origin(), QStringLiteral("t"), {}});
        // The hook runs while the phrase dialog is open. It captures the local pointer by
        // reference, so that pointer must stay valid through the revert.
        interaction.atPhraseDialog = [&] { state->setShown(false); };
        state->setBatchIdText(QStringLiteral("5"));
        awaitTask(state->rollback());
        QCOMPARE(interaction.phraseDialogs.size(), 1);
        QVERIFY(server.requests().isEmpty());
        // A revert abandoned at the dialog must also leave the state idle.
        QVERIFY(!state->busy());
    }
};

// Runs the tests on a QCoreApplication, which gives the tasks an event loop without needing a
// display.
QTEST_GUILESS_MAIN(NfeImportPageStateTest)
#include "NfeImportPageStateTest.moc"
