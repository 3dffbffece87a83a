/*
 * Exercises the page that lists imported batches and finalizes or cleans up a company, with a
 * scripted server and a recording interaction in place of the dialogs. Each test queues the
 * server's answers and any phrase to be typed, awaits one operation of the state, then compares
 * the requests sent with what was shown. A cleanup asks the service for a preview, has the phrase
 * typed and then runs; a finalize goes straight to the phrase. Both load the list again on
 * success, which is why many tests also count requests.
 */
#include "batches/RollbackPageState.h"
#include "service/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/RecordingInteraction.h"
#include "support/ScriptedHttpServer.h"

#include <QTest>
#include <QTimer>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;
using ListStatus = RollbackPageState::ListStatus;

namespace {

struct Screen {
    RecordingInteraction interaction;
    HttpClient http;
    // Declared last, so this pointer is released before the interaction and the HTTP client that
    // the state was built with.
    std::shared_ptr<RollbackPageState> state;

    // The default token has blanks around it on purpose: the header is expected to carry "tok-1"
    // without them.
    explicit Screen(const QString &url, const QString &token = QStringLiteral(" tok-1 ")) {
        state = std::make_shared<RollbackPageState>(
            interaction, http, TrasvikSession{url, token, QStringLiteral("Ana")});
    }
};

ImportBatch company12() {
    ImportBatch batch;
    // The batch id differs from the company id, so a request that used the wrong one would show 7
    // where 12 is expected.
    batch.id = 7;
    batch.companyId = 12;
    batch.sourceType = QStringLiteral("caxtor");
    batch.companyName = QStringLiteral("Mercado Sul");
    batch.companyDocument = QStringLiteral("00000000000191");
    batch.status = QStringLiteral("completed");
    batch.importSessionStatus = QStringLiteral("implantacao");
    return batch;
}

const QByteArray emptyList = R"({"ok":true,"items":[]})";
// Finalizing is confirmed with the company id followed by the document, both taken from
// company12(). The cleanup phrase arrives in the preview answer instead, so cleanupPhrase has to
// match the text in cleanupPreview.
const QString finalizePhrase = QStringLiteral("FINALIZAR IMPLANTACAO 12 00000000000191");
const QString cleanupPhrase = QStringLiteral("LIMPAR EMPRESA 12");
// Adjacent literals join into one JSON document. The zero for stock movements is there to show
// that a count of 0 is displayed as 0 and not treated as absent.
const QByteArray cleanupPreview =
    R"({"ok":true,"confirmation":"LIMPAR EMPRESA 12","counts":{"sales":3,"sale_items":9,)"
    R"("sale_payments":4,"stock_movements":0,"products":2}})";

// The exact bytes expected for a finalize or a cleanup run. The comparison is on text, so the
// order of the three fields and the compact form without blanks both matter.
QByteArray actionBody(const QString &phrase) {
    return QByteArray::fromStdString(Json{
        {"company_id", 12},
        {"company_document", "00000000000191"},
        {"confirmation",
         phrase.toStdString()}}.dump());
}

// Method and path of each request in the order received, such as "GET /api/base-import/batches".
// Comparing the whole list catches missing, extra and misplaced requests at once.
QStringList paths(const ScriptedHttpServer &server) {
    QStringList out;
    for (const auto &request : server.requests())
        out << QString::fromLatin1(request.method + ' ' + request.path);
    return out;
}

} // namespace

class RollbackPageStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // GET with the token header only, the URL with one trailing "/" removed; the filter keeps
    // the service's order and skips what is not an object.
    void loadsTheListWithTheTokenHeader() {
        ScriptedHttpServer server;
        // Of four entries two remain: the plain text and the one for company 0 drop out. The
        // finalized batch of company 13 and the rolled back one of company 12 both stay, so
        // neither status hides an entry.
        server.enqueue(Answer::json(200, R"({"ok":true,"items":[
            {"id":9,"company_id":13,"company_document":"13","import_session_status":"finalizada",
             "status":"completed"},
            "not a batch",
            {"id":8,"company_id":0,"company_document":"0","import_session_status":"implantacao"},
            {"id":7,"company_id":12,"company_document":"12","import_session_status":"implantacao",
             "status":"rolled_back","rollback_status":"completed"}]})"));
        Screen screen(QStringLiteral("  ") + server.origin() + QStringLiteral("//  "));
        RollbackPageState &state = *screen.state;
        QList<ListStatus> shown;
        connect(&state, &RollbackPageState::changed, this, [&] { shown << state.listStatus(); });

        awaitTask(state.reloadBatches());
        // Exactly two signals: one when loading starts and one when the list is in place. An extra
        // signal in between would fail here as well.
        QCOMPARE(shown, QList<ListStatus>({ListStatus::Loading, ListStatus::Ready}));
        QCOMPARE(state.batches().size(), 2);
        QCOMPARE(state.batches()[0].companyId, std::int64_t(13));
        QCOMPARE(state.batches()[1].companyId, std::int64_t(12));

        QCOMPARE(server.requests().size(), 1);
        const auto &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        // Only one of the two trailing slashes is removed, and the path goes out as built.
        QCOMPARE(state.normalizedBaseUrl(), server.origin() + QStringLiteral("/"));
        QCOMPARE(request.path, QByteArray("//api/base-import/batches"));
        QCOMPARE(request.headers.value("x-trasvik-token"), QByteArray("tok-1"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QVERIFY(!request.headers.contains("authorization"));
        QVERIFY(!request.headers.contains("x-spreadsheet-import-token"));
        // The address stays on display as it was typed, blanks and slashes included; only the copy
        // used for requests is normalized.
        QCOMPARE(state.urlText(), QStringLiteral("  ") + server.origin() + QStringLiteral("//  "));
        QCOMPARE(state.userName(), QStringLiteral("Ana"));
    }

    void listOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // empty: an empty list
        // An answer without `items` is a valid empty list, not an error.
        QTest::newRow("without items") << 200 << QByteArray(R"({"ok":true})") << "";
        QTest::newRow("failure without message")
            << 500 << QByteArray(R"({"ok":false})") << "Exception: Falha ao listar lotes";
        QTest::newRow("failure with message")
            << 403 << QByteArray(R"({"ok":false,"message":"Sem acesso."})")
            << "Exception: Sem acesso.";
        // The text "true" is not the JSON value true, so the answer is a failure even with status
        // 200.
        QTest::newRow("ok as text") << 200 << QByteArray(R"({"ok":"true","items":[]})")
                                    << "Exception: Falha ao listar lotes";
        // One entry with an id of the wrong type fails the whole load; it is not skipped like an
        // entry that is not an object. The message quotes the value received.
        QTest::newRow("id as text")
            << 200
            << QByteArray(
                   R"({"ok":true,"items":[{"id":"7","company_id":1,"company_document":"1"}]})")
            << "Exception: A API enviou um lote com id que nao e numero: 7";
    }
    void listOutcomes() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ScriptedHttpServer server;
        server.enqueue(Answer::json(status, body));
        Screen screen(server.origin());
        // The failure is not thrown to the caller: the task completes, and the error is read from
        // the state.
        awaitTask(screen.state->reloadBatches());
        QCOMPARE(screen.state->listStatus(),
                 error.isEmpty() ? ListStatus::Ready : ListStatus::Failed);
        QCOMPARE(screen.state->listError(), error);
        QVERIFY(screen.state->batches().isEmpty());
    }

    // Each phrase counts typed exactly or with blanks around it; in small letters the dialog
    // closes and nothing is sent.
    void typedPhrases_data() {
        QTest::addColumn<bool>("cleanup");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("runs");
        QTest::newRow("finalize, exact") << false << finalizePhrase << true;
        QTest::newRow("finalize, blanks around") << false << "  " + finalizePhrase + "\t " << true;
        QTest::newRow("finalize, small letters") << false << finalizePhrase.toLower() << false;
        QTest::newRow("cleanup, exact") << true << cleanupPhrase << true;
        QTest::newRow("cleanup, blanks around") << true << " " + cleanupPhrase + "  " << true;
        QTest::newRow("cleanup, small letters") << true << cleanupPhrase.toLower() << false;
    }
    void typedPhrases() {
        QFETCH(bool, cleanup);
        QFETCH(QString, typed);
        QFETCH(bool, runs);
        // Answers are used in the order queued: preview for a cleanup, then the action, then the
        // reloaded list. In the rows that must not run, the last two stay unused, and the path
        // comparison proves it.
        ScriptedHttpServer server;
        if (cleanup)
            server.enqueue(Answer::json(200, cleanupPreview));
        server.enqueue(Answer::json(200, R"({"ok":true})"));
        server.enqueue(Answer::json(200, emptyList));
        Screen screen(server.origin());
        RollbackPageState &state = *screen.state;
        screen.interaction.typedPhrases.enqueue(typed);
        QList<bool> busy;
        // Records busy at each signal, since the end value alone could not show that the page was
        // ever locked during the action.
        connect(&state, &RollbackPageState::changed, this, [&] { busy << state.busy(); });

        if (cleanup)
            awaitTask(state.confirmCompanyCleanup(company12()));
        else
            awaitTask(state.confirmCompanyFinalize(company12()));

        QCOMPARE(screen.interaction.phraseDialogs.size(), 1);
        const PhraseDialog &dialog = screen.interaction.phraseDialogs.first();
        const QString phrase = cleanup ? cleanupPhrase : finalizePhrase;
        QCOMPARE(dialog.phrase, phrase);
        QCOMPARE(dialog.fieldLabel, "Digite exatamente: " + phrase);
        // A wrong phrase closes the dialog instead of leaving it open for another try, so the row
        // in small letters ends without an action.
        QVERIFY(!dialog.keepOpenOnMismatch);
        QCOMPARE(dialog.cancelText, QStringLiteral("Cancelar"));
        // The first three lines identify the company in both dialogs. What follows from the fourth
        // line on depends on the action.
        QCOMPARE(dialog.lines.mid(0, 3),
                 QStringList({"Mercado Sul", "Empresa ID: 12", "CNPJ: 00000000000191"}));
        if (cleanup) {
            QCOMPARE(dialog.title, QStringLiteral("Limpar empresa em implantacao"));
            QCOMPARE(dialog.acceptText, QStringLiteral("Limpar empresa"));
            // The five counts come from the preview in this fixed order of labels, followed by the
            // warning about what is deleted and what is kept.
            QCOMPARE(dialog.lines.mid(3),
                     QStringList({"Vendas: 3", "Itens de venda: 9", "Pagamentos: 4",
                                  "Movimentos de estoque: 0", "Produtos: 2",
                                  "Isso apaga os dados importados somente desta empresa e mantem "
                                  "a empresa/matriz-filial para nova importacao."}));
        } else {
            QCOMPARE(dialog.title, QStringLiteral("Finalizar implantacao"));
            QCOMPARE(dialog.acceptText, QStringLiteral("Finalizar"));
            QCOMPARE(dialog.lines.mid(3),
                     QStringList({"Depois de finalizar, esta empresa nao podera mais ser limpa ou "
                                  "importada novamente pelo trasvik."}));
        }

        const QString action = cleanup ? QStringLiteral("POST /api/base-import/company-cleanup/run")
                                       : QStringLiteral("POST /api/base-import/company-finalize");
        QStringList expected;
        if (cleanup)
            expected << QStringLiteral("POST /api/base-import/company-cleanup/preview");
        // After a wrong phrase a cleanup has sent only its preview and a finalize nothing at all.
        // No notice and no progress dialog appear, and the page is free again.
        if (!runs) {
            QCOMPARE(paths(server), expected);
            QVERIFY(screen.interaction.notifications.isEmpty());
            QCOMPARE(screen.interaction.progressOpened, 0);
            QVERIFY(!state.busy());
            return;
        }
        // The list is loaded again after the action.
        QTRY_COMPARE(state.listStatus(), ListStatus::Ready);
        expected << action << QStringLiteral("GET /api/base-import/batches");
        QCOMPARE(paths(server), expected);
        // The action is the last request but one, as the reload follows it: index 1 of three for a
        // cleanup, index 0 of two for a finalize.
        QCOMPARE(server.requests()[expected.size() - 2].body, actionBody(phrase));
        if (cleanup) {
            // The preview carries only the company's id and document; the confirmation does not
            // exist until the service has answered.
            QCOMPARE(server.requests().first().body,
                     QByteArray(R"({"company_id":12,"company_document":"00000000000191"})"));
            QCOMPARE(screen.interaction.notifications, QList<QString>({"Empresa limpa."}));
            QCOMPARE(screen.interaction.progressOpened, 1);
            QCOMPARE(screen.interaction.progressClosed, 1);
            // A cleanup is a single request, so there is one report, step 1 of 1, with no record
            // counts and no finishing mark.
            QCOMPARE(screen.interaction.progressReports.size(), 1);
            const ImportProgress &report = screen.interaction.progressReports.first();
            QCOMPARE(report.step, 1);
            QCOMPARE(report.totalSteps, 1);
            QCOMPARE(report.title, QStringLiteral("Limpando empresa"));
            QCOMPARE(report.message, QStringLiteral("Apagando dados da empresa em implantacao..."));
            QVERIFY(!report.currentRecord && !report.totalRecords && !report.finishing);
        } else {
            QCOMPARE(screen.interaction.notifications, QList<QString>({"Implantacao finalizada."}));
        }
        QVERIFY(screen.interaction.messages.isEmpty());
        QVERIFY(!state.busy());
        QVERIFY(busy.contains(true));
    }

    void cleanupCounts_data() {
        QTest::addColumn<QByteArray>("preview");
        QTest::addColumn<QStringList>("lines");
        const QString gone = QStringLiteral("apagados junto com as vendas");
        // An answer with no `counts` still opens the dialog, and each line falls back to the same
        // text.
        QTest::newRow("without counts")
            << QByteArray(R"({"ok":true,"confirmation":"LIMPAR"})")
            << QStringList{"Vendas: " + gone, "Itens de venda: " + gone, "Pagamentos: " + gone,
                           "Movimentos de estoque: " + gone, "Produtos: " + gone};
        // Counts are judged one by one. The number 0 is shown as "0" and the text "12" as it
        // stands, while a null and a missing key both give the fallback text.
        QTest::newRow("some counts")
            << QByteArray(
                   R"({"ok":true,"confirmation":"LIMPAR","counts":{"sales":0,"products":"12","sale_payments":null}})")
            << QStringList{"Vendas: 0", "Itens de venda: " + gone, "Pagamentos: " + gone,
                           "Movimentos de estoque: " + gone, "Produtos: 12"};
        // An array in place of the object is handled like missing counts and does not stop the
        // cleanup.
        QTest::newRow("counts not an object")
            << QByteArray(R"({"ok":true,"confirmation":"LIMPAR","counts":[1,2]})")
            << QStringList{"Vendas: " + gone, "Itens de venda: " + gone, "Pagamentos: " + gone,
                           "Movimentos de estoque: " + gone, "Produtos: " + gone};
    }
    void cleanupCounts() {
        QFETCH(QByteArray, preview);
        QFETCH(QStringList, lines);
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, preview));
        Screen screen(server.origin());
        ImportBatch batch = company12();
        // Without a company name the first line of the dialog is a fixed text rather than an empty
        // line.
        batch.companyName.clear();
        awaitTask(screen.state->confirmCompanyCleanup(batch)); // cancelled
        QCOMPARE(screen.interaction.phraseDialogs.size(), 1);
        const PhraseDialog &dialog = screen.interaction.phraseDialogs.first();
        QCOMPARE(dialog.lines.first(), QStringLiteral("Empresa nao informada"));
        // Skips name, id and document and takes the five count lines, leaving out the warning
        // after them.
        QCOMPARE(dialog.lines.mid(3, 5), lines);
        // The phrase to type is the one the service sent, "LIMPAR", and is not put together from
        // the company id.
        QCOMPARE(dialog.phrase, QStringLiteral("LIMPAR"));
        QCOMPARE(server.requests().size(), 1);
    }

    // The error dialog names the action; the list is not loaded again and busy clears.
    void failedActions_data() {
        QTest::addColumn<QString>("action"); // finalize, preview or run
        QTest::addColumn<int>("status");     // 0: the connection closes without an answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // empty: the platform's own text
        QTest::newRow("finalize refused")
            << "finalize" << 422 << QByteArray(R"({"ok":false,"message":"Empresa bloqueada."})")
            << "Nao foi possivel finalizar"
            << "Empresa bloqueada.";
        // Status 0 stands for a closed connection. Its text depends on the platform, so the row
        // leaves it empty and the test only asks that there is one.
        QTest::newRow("finalize without answer")
            << "finalize" << 0 << QByteArray() << "Nao foi possivel finalizar"
            << "";
        QTest::newRow("preview without message")
            << "preview" << 500 << QByteArray(R"({"ok":false})") << "Nao foi possivel preparar"
            << "Falha ao preparar limpeza da empresa";
        // For a web page sent in place of JSON, the dialog shows the page's text without its tags,
        // after a sentence saying that the answer was technical.
        QTest::newRow("preview as HTML")
            << "preview" << 502 << QByteArray("<html><h1>502 Bad Gateway</h1></html>")
            << "Nao foi possivel preparar"
            << "A API retornou uma mensagem tecnica em vez de JSON: "
               "502 Bad Gateway";
        QTest::newRow("run without message")
            << "run" << 500 << QByteArray(R"({"ok":false})") << "Nao foi possivel limpar"
            << "Falha ao limpar empresa";
        // Status 200 does not make a success by itself: with `ok` false, the service's message is
        // shown as an error.
        QTest::newRow("run ok false")
            << "run" << 200 << QByteArray(R"({"ok":false,"message":"Lote em uso."})")
            << "Nao foi possivel limpar"
            << "Lote em uso.";
    }
    void failedActions() {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ScriptedHttpServer server;
        Screen screen(server.origin());
        // Only a cleanup with an accepted preview and the right phrase reaches the run request.
        // Both must be queued before the failing answer below, which would otherwise be used for
        // the preview.
        if (action == u"run") {
            server.enqueue(Answer::json(200, cleanupPreview));
            screen.interaction.typedPhrases.enqueue(cleanupPhrase);
        }
        if (status == 0)
            server.enqueue(Answer::closeWithoutAnswer());
        else if (body.startsWith('<'))
            server.enqueue(Answer::http(status, "text/html", body));
        else
            server.enqueue(Answer::json(status, body));
        if (action == u"finalize") {
            screen.interaction.typedPhrases.enqueue(finalizePhrase);
            awaitTask(screen.state->confirmCompanyFinalize(company12()));
        } else {
            awaitTask(screen.state->confirmCompanyCleanup(company12()));
        }

        QCOMPARE(screen.interaction.messages.size(), 1);
        QCOMPARE(screen.interaction.messages.first().title, title);
        if (text.isEmpty())
            QVERIFY(!screen.interaction.messages.first().text.isEmpty());
        else
            QCOMPARE(screen.interaction.messages.first().text, text);
        // A failed preview ends the cleanup before the phrase is asked for; in the other rows the
        // dialog has already been answered.
        QCOMPARE(screen.interaction.phraseDialogs.size(), action == u"preview" ? 0 : 1);
        QCOMPARE(screen.interaction.progressOpened, action == u"run" ? 1 : 0);
        QCOMPARE(screen.interaction.progressClosed, screen.interaction.progressOpened);
        // The interaction notes whether the progress dialog was open when the message appeared.
        // The single false means it was closed first, so the error is not shown on top of it.
        QCOMPARE(screen.interaction.progressOpenAtMessage, QList<bool>({false}));
        QVERIFY(screen.interaction.notifications.isEmpty());
        QVERIFY(!screen.state->busy());
        QTest::qWait(50); // a reload would have been sent by now
        QCOMPARE(server.requests().size(), action == u"run" ? 2 : 1);
        // Still at its starting value, which shows that no load of the list was even begun.
        QCOMPARE(screen.state->listGeneration(), std::uint64_t(0));
    }

    // Leaving the screen while a request runs: nothing more is shown, no reload, and the
    // progress dialog of a cleanup is closed once.
    void leavingWhileARequestRuns_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("finalize, success") << "finalize" << true;
        QTest::newRow("finalize, failure") << "finalize" << false;
        QTest::newRow("preview, success") << "preview" << true;
        QTest::newRow("preview, failure") << "preview" << false;
        QTest::newRow("run, success") << "run" << true;
        QTest::newRow("run, failure") << "run" << false;
        QTest::newRow("list") << "list" << true;
    }
    void leavingWhileARequestRuns() {
        QFETCH(QString, action);
        QFETCH(bool, succeeds);
        ScriptedHttpServer server;
        QByteArray body = R"({"ok":true})";
        if (action == u"preview")
            body = cleanupPreview;
        else if (action == u"list")
            body = emptyList;
        if (!succeeds)
            body = R"({"ok":false})";
        // The answer takes 400 ms and the screen is left after 100 ms, so the request is still
        // open when the screen is hidden. Bringing the two times close together would make the
        // result depend on the machine's speed.
        server.enqueue(
            Answer::json(succeeds ? 200 : 500, body).delayedBy(std::chrono::milliseconds(400)));
        // Ready for a reload that must not come: if one were sent it would be answered normally,
        // and the request count at the end would be 2.
        server.enqueue(Answer::json(200, emptyList));
        Screen screen(server.origin());
        // Available in case a phrase dialog opened after the screen was left; the check on
        // phraseDialogs shows that none did.
        screen.interaction.typedPhrases.enqueue(cleanupPhrase);
        RollbackPageState &state = *screen.state;
        // Having the state as its context drops the timer if the state is destroyed first, so the
        // captured reference is not used after that.
        QTimer::singleShot(100, &state, [&state] { state.setShown(false); });
        int changes = 0;

        if (action == u"finalize") {
            // Finalize and run are called with the phrase already given, so the delayed answer
            // belongs to the action itself. Only the preview row goes through the asking method,
            // whose first request is the one to interrupt.
            awaitTask(state.finalizeCompanyImport(company12(), finalizePhrase));
        } else if (action == u"preview") {
            awaitTask(state.confirmCompanyCleanup(company12()));
        } else if (action == u"run") {
            awaitTask(state.cleanupCompanyImport(company12(), cleanupPhrase));
        } else {
            auto running = state.reloadBatches();
            // Connected after the load has started, because its first signal, for Loading, comes
            // while the screen is still shown. Only signals after that point are counted, and only
            // in this row; in the others the counter stays at 0.
            connect(&state, &RollbackPageState::changed, this, [&] { ++changes; });
            awaitTask(std::move(running));
        }

        QVERIFY(!state.isShown());
        QVERIFY(screen.interaction.notifications.isEmpty());
        QVERIFY(screen.interaction.messages.isEmpty());
        QVERIFY(screen.interaction.phraseDialogs.isEmpty());
        QCOMPARE(screen.interaction.progressClosed, screen.interaction.progressOpened);
        QCOMPARE(screen.interaction.progressOpened, action == u"run" ? 1 : 0);
        QCOMPARE(changes, 0);
        // Gives a reload time to reach the server before the requests are counted.
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 1);
    }

    // Each action asked for twice before the first answer arrives runs once.
    void eachActionRunsOnceWhenAskedTwice_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("finalize, asking") << "confirmFinalize";
        QTest::newRow("finalize") << "finalize";
        QTest::newRow("cleanup, asking") << "confirmCleanup";
        QTest::newRow("cleanup") << "cleanup";
    }
    void eachActionRunsOnceWhenAskedTwice() {
        QFETCH(QString, action);
        ScriptedHttpServer server;
        // Long enough for the second call to be made while the first still waits for its answer.
        const auto slow = std::chrono::milliseconds(50);
        server.enqueueFor("/api/base-import/company-cleanup/preview",
                          Answer::json(200, cleanupPreview).delayedBy(slow));
        // Each action path has a single answer, bound to the path so that the order of requests
        // does not matter. The list has two, enough even if both calls led to a reload.
        for (const char *path :
             {"/api/base-import/company-finalize", "/api/base-import/company-cleanup/run"})
            server.enqueueFor(path, Answer::json(200, R"({"ok":true})").delayedBy(slow));
        for (int i = 0; i < 2; ++i)
            server.enqueueFor("/api/base-import/batches", Answer::json(200, emptyList));
        Screen screen(server.origin());
        RollbackPageState &state = *screen.state;
        // Starts the row's operation and hands back its task. The phrase queued here serves the
        // two rows that ask for it; the others pass theirs as an argument.
        const auto run = [&] {
            screen.interaction.typedPhrases.enqueue(action.contains(u"Finalize") ? finalizePhrase
                                                                                 : cleanupPhrase);
            if (action == u"confirmFinalize")
                return state.confirmCompanyFinalize(company12());
            if (action == u"finalize")
                return state.finalizeCompanyImport(company12(), finalizePhrase);
            if (action == u"confirmCleanup")
                return state.confirmCompanyCleanup(company12());
            return state.cleanupCompanyImport(company12(), cleanupPhrase);
        };
        // Both tasks are created before either is awaited. A task starts running as soon as it is
        // created, so the first has already marked itself as under way when the second begins.
        auto first = run();
        auto second = run();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QTRY_VERIFY(!state.busy());
        QList<QByteArray> actions;
        // Loads of the list are left out, as this test is only about the actions.
        for (const auto &request : server.requests())
            if (request.path != "/api/base-import/batches")
                actions << request.path;
        // Asking for a cleanup takes two requests, the preview and the run; each of the other
        // three rows takes one.
        QCOMPARE(actions.size(), action == u"confirmCleanup" ? 2 : 1);
        // A set drops duplicates, so equal sizes mean that no path was requested twice. With the
        // count alone, two previews and no run would pass for a complete cleanup.
        QCOMPARE(actions.size(), QSet<QByteArray>(actions.begin(), actions.end()).size());
    }

    void countText_data() {
        QTest::addColumn<QByteArray>("counts");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole number") << QByteArray(R"({"sales":12})") << "12";
        QTest::newRow("zero") << QByteArray(R"({"sales":0})") << "0";
        // The number keeps the form it has in JSON: 1.0 is shown as "1.0" and not shortened to
        // "1".
        QTest::newRow("decimal") << QByteArray(R"({"sales":1.0})") << "1.0";
        QTest::newRow("absent") << QByteArray(R"({"products":1})")
                                << "apagados junto com as vendas";
    }
    void countText() {
        QFETCH(QByteArray, counts);
        QFETCH(QString, text);
        // A static function, so the text for one key can be checked without a screen or a server.
        QCOMPARE(RollbackPageState::countText(Json::parse(counts.toStdString()), "sales"), text);
    }
};

// Runs with a core application only: the dialogs are recorded instead of shown, so no display is
// needed.
QTEST_GUILESS_MAIN(RollbackPageStateTest)
#include "RollbackPageStateTest.moc"
