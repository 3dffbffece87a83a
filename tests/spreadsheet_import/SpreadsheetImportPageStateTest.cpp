/*
 * Exercises the state behind the spreadsheet import screen without a window: validating, importing
 * and rolling back rows, picking a workbook and saving a template. A SheetScreen joins that state
 * to a scripted interaction that records dialogs and notifications and hands out queued answers. A
 * test queues server and dialog answers first, because the actions consume them in order, then
 * awaits the action and checks requests, status line, notifications and flags. The last test
 * replaces scripted answers with an in-process sandbox and follows a batch from login to rollback.
 */
#include "SandboxServer.h"
#include "SpreadsheetStore.h"
#include "SpreadsheetTestSupport.h"
#include "XlsxTestWorkbook.h"
#include "service/JsonValues.h"
#include "service/Login.h"
#include "spreadsheet_import/SpreadsheetTemplate.h"
#include "support/AwaitTask.h"
#include "support/DocumentsFolder.h"
#include "support/InProcessSandbox.h"
#include "support/ScriptedHttpServer.h"

#include "BuildSettings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;

// Lets the enum travel in a QVariant, which the test tables with a SpreadsheetType column need. It
// has to stand outside any namespace.
Q_DECLARE_METATYPE(SpreadsheetType)

namespace {

// The header row and two records, so tests that read this expect rows().size() to be 2. The
// headings are written as a person would; the screen turns them into keys such as "codigo".
const QList<QStringList> twoProducts{
    {"Codigo", "Descricao", "Preco Venda", "Categoria"},
    {"1", "Arroz", "19,90", "GERAL"},
    {"2", "Feijao", "8,50", "GERAL"},
};

// `extra` is spliced in before the closing brace, so it must start with a comma, as in `,
// "requires_acceptance": true`. Left empty, the answer is still valid JSON.
QByteArray okValidation(const QByteArray &extra = {}) {
    return "{\"ok\": true, \"errors\": [], \"warnings\": [], \"can_import\": true" + extra + "}";
}

// Runs the named operation of the screen to its end.
void run(SpreadsheetImportPageState &state, const QString &operation) {
    // Any name other than the first two runs the rollback, so a further operation needs a branch
    // of its own.
    if (operation == u"validate")
        awaitTask(state.validate());
    else if (operation == u"import")
        awaitTask(state.importRows());
    else
        awaitTask(state.rollback());
}

// A workbook at path whose first column holds "codigo" and then the given codes.
void writeCodes(const QString &path, const QStringList &codes) {
    // The codes go into the XML as they are, so they must not hold characters such as & or <.
    std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>codigo</t></is></c></row>";
    for (qsizetype i = 0; i < codes.size(); ++i) {
        // Sheet rows count from 1 and the heading has the first, so the code at index 0 lands in
        // A2.
        const std::string row = std::to_string(i + 2);
        rows += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"inlineStr\"><is><t>" +
                codes[i].toStdString() + "</t></is></c></row>";
    }
    xlsx_test::Book book;
    book.sheets[0].second = rows;
    // The file is closed when the function returns, so the workbook is complete on disk before a
    // test picks it. Truncate lets a second call replace the first workbook at the same path.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(book.bytes()) > 0);
}

} // namespace

// Each test builds its own SheetScreen, so queued answers, notifications and batch numbers do not
// carry over. A slot whose name ends in _data fills the table for the slot of the same name
// without it, which then runs once per row.
class SpreadsheetImportPageStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheSession() {
        SheetScreen screen(QStringLiteral("https://retaguarda.example.com/"));
        const SpreadsheetImportPageState &state = *screen.state;
        QCOMPARE(state.urlText(), QStringLiteral("https://retaguarda.example.com/"));
        QCOMPARE(state.token(), QStringLiteral("tok-1"));
        QCOMPARE(state.statusText(),
                 QStringLiteral("Conectado: Ana. Informe a empresa e selecione uma planilha."));
        QCOMPARE(state.connectedLine(), QStringLiteral("Conectado: Ana"));
        QCOMPARE(state.selectedType(), SpreadsheetType::products);
        QCOMPARE(state.batchIdLabel(), QStringLiteral("ID do lote"));
        QVERIFY(state.rows().empty());
        QVERIFY(!state.validation());
        // Without rows there is nothing to validate or import, while rollback, picking a file and
        // saving a template do not depend on rows and are open at once.
        QVERIFY(!state.canValidate());
        QVERIFY(!state.canImport());
        QVERIFY(state.canRollback() && state.canPickSpreadsheet() && state.canDownloadTemplate());
        // baseUrl() drops the trailing slash, while urlText() above keeps the text as it was
        // given. An address of blanks alone falls back to the build's default.
        QCOMPARE(state.baseUrl(), QStringLiteral("https://retaguarda.example.com"));
        screen.state->setUrlText(QStringLiteral("  "));
        QCOMPARE(state.baseUrl(), QString::fromUtf8(build_settings::defaultBaseUrl));
    }

    // Address, headers and bodies of validate and import; the document goes trimmed, the
    // rows as objects in column order, the import adds the acceptance.
    void requestsFollowTheScreensConventions() {
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, okValidation()));
        server.enqueue(Answer::json(200, R"({"ok": true, "batch_id": 3})"));
        // Blanks around the address and three slashes at its end; the paths checked below must
        // still start with a single slash.
        SheetScreen screen(QStringLiteral("  ") + server.origin() + QStringLiteral("///  "));
        // The text needs escapes: the body is written as text, and must equal the JSON value's.
        screen.read({{"Codigo", "Descricao"}, {"1", "Arroz \"tipo 1\" \\ pé\u0001"}});
        screen.state->setCompanyDocument(QStringLiteral("  12.345.678/0001-90 "));
        awaitTask(screen.state->validate());
        awaitTask(screen.state->importRows());

        QCOMPARE(server.requests().size(), 2);
        // The bodies are compared as dumped text, so the order of the keys counts as well as their
        // values.
        Json expected = Json::object();
        expected["company_document"] = "12.345.678/0001-90";
        expected["type"] = "products";
        expected["rows"] =
            Json::array({Json{{"codigo", "1"}, {"descricao", "Arroz \"tipo 1\" \\ pé\u0001"}}});
        expected["options"] =
            Json{{"create_missing_categories", true}, {"create_generic_tax", true}};
        // Dumped before "accepted" is added, because the validation body must not contain that
        // key; the import body is the same object with the key at its end.
        const QByteArray common = QByteArray::fromStdString(expected.dump());
        // False is sent rather than left out: the validation did not ask for an acceptance, so the
        // import goes ahead without one.
        expected["accepted"] = false;
        const QByteArray withAcceptance = QByteArray::fromStdString(expected.dump());
        const auto &validate = server.requests()[0];
        QCOMPARE(validate.method, QByteArray("POST"));
        QCOMPARE(validate.path, QByteArray("/api/base-import/spreadsheet/validate"));
        QCOMPARE(validate.body, common);
        QCOMPARE(validate.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(validate.headers.value("authorization"), QByteArray("Bearer tok-1"));
        // The token travels twice, as a bearer token and in a header of its own.
        QCOMPARE(validate.headers.value("x-spreadsheet-import-token"), QByteArray("tok-1"));
        const auto &import = server.requests()[1];
        QCOMPARE(import.path, QByteArray("/api/base-import/spreadsheet/import"));
        QCOMPARE(import.body, withAcceptance);
        QCOMPARE(import.headers.value("authorization"), QByteArray("Bearer tok-1"));
        // Even after the import, payload() gives the body without the acceptance, so that key
        // belongs to the import request alone.
        QCOMPARE(screen.state->payload().dump(), common.toStdString());
    }

    // Errors take precedence: with 3 errors and 5 warnings the status names the errors alone. The
    // entries are counted whatever their type, and a missing list counts as 0.
    void validationStatus_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("status");
        QTest::newRow("errors and warnings")
            << QByteArray(R"({"ok": true, "errors": ["a", "b", "c"], "warnings": [1, 2, 3, 4, 5]})")
            << "Validacao encontrou 3 erro(s).";
        QTest::newRow("warnings without an errors key")
            << QByteArray(R"({"ok": true, "warnings": ["a", "b"]})")
            << "Validacao concluida com 2 aviso(s).";
        QTest::newRow("neither list")
            << QByteArray(R"({"ok": true})") << "Validacao concluida com 0 aviso(s).";
    }
    void validationStatus() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, status);
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, answer));
        SheetScreen screen(server.origin());
        screen.read(twoProducts);
        // Set beforehand, so that the check below shows validate() clearing it and not merely its
        // initial value.
        screen.state->setAccepted(true);
        awaitTask(screen.state->validate());
        QCOMPARE(screen.state->statusText(), status);
        // The answer is kept whole, including entries the screen does not count.
        QCOMPARE(screen.state->validation()->dump(), Json::parse(answer.toStdString()).dump());
        QVERIFY(!screen.state->accepted()); // every validation asks for the acceptance again
        // True even for the row with 3 errors: the button stays enabled, and importRows() does the
        // refusing, as importPreChecks shows.
        QVERIFY(screen.state->canImport());
        QVERIFY(screen.interaction.notifications.isEmpty());
    }

    // A refusal, whatever its form, becomes the status line and a notification; the screen
    // keeps its rows, its validation and its last batch.
    void failuresKeepTheScreen_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        // Success takes both a good HTTP status and "ok": true; here the status alone makes it a
        // refusal.
        QTest::newRow("422 with ok true")
            << "validate" << 422 << QByteArray(R"({"ok": true, "message": "Recusado."})")
            << "Recusado.";
        QTest::newRow("validate without message")
            << "validate" << 200 << QByteArray(R"({"ok": false})") << "Validacao falhou.";
        // "ok" has to be the JSON value true, so the text "true" counts as a refusal. The message
        // may be a number and is shown as text.
        QTest::newRow("ok given as text")
            << "validate" << 200 << QByteArray(R"({"ok": "true", "message": 12})") << "12";
        // A null message counts as none, so the operation's own fallback text appears.
        QTest::newRow("import without message")
            << "import" << 200 << QByteArray(R"({"ok": false, "message": null})")
            << "Importacao falhou.";
        // An import that reports success without a batch number is still a failure, since a
        // rollback would have no number to use. The next row shows that a number given as text
        // does not count either.
        QTest::newRow("import without batch") << "import" << 200 << QByteArray(R"({"ok": true})")
                                              << "A API nao informou o numero do lote criado.";
        QTest::newRow("import with a text batch")
            << "import" << 200 << QByteArray(R"({"ok": true, "batch_id": "7"})")
            << "A API nao informou o numero do lote criado.";
        // With a status of 500 the "ok": true in the body does not help, and without a message the
        // fallback is shown.
        QTest::newRow("rollback without message")
            << "rollback" << 500 << QByteArray(R"({"ok": true})") << "Rollback falhou.";
        QTest::newRow("only the program's own prefix goes")
            << "rollback" << 409 << QByteArray(R"({"ok": false, "message": "Exception: y"})")
            << "Exception: y";
    }
    void failuresKeepTheScreen() {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        ScriptedHttpServer server;
        // The first answer serves the validation that every row starts with, the second the
        // operation under test.
        server.enqueue(Answer::json(200, okValidation()));
        server.enqueue(Answer::json(status, answer));
        SheetScreen screen(server.origin());
        screen.read(twoProducts);
        awaitTask(screen.state->validate());
        // A copy, so that the comparison at the end still has the old verdict if the operation
        // replaces the state's own.
        const Json validation = *screen.state->validation();
        // The batch number and the phrase are there for the rollback rows, which without them
        // would stop before sending anything.
        screen.state->setBatchIdText(QStringLiteral("5"));
        screen.interaction.typedPhrases.enqueue(QStringLiteral("EXCLUIR PLANILHA"));

        run(*screen.state, operation);
        // The validation and the operation, each sent once: a refusal is not repeated.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(screen.state->statusText(), shown);
        QCOMPARE(screen.interaction.notifications, QList<QString>{shown});
        QVERIFY(!screen.state->busy());
        // This holds for "validate" too: a refused second validation leaves the earlier verdict in
        // place.
        QCOMPARE(screen.state->validation()->dump(), validation.dump());
        QCOMPARE(screen.state->rows().size(), std::size_t(2));
        // No import succeeded, so there is no last batch, and the number typed into the field is
        // not overwritten.
        QVERIFY(!screen.state->lastBatchId());
        QCOMPARE(screen.state->batchIdText(), QStringLiteral("5"));
    }

    void importPreChecks_data() {
        QTest::addColumn<QByteArray>("validation");
        QTest::addColumn<QString>("notice");
        QTest::newRow("errors") << QByteArray(
                                       R"({"ok": true, "errors": ["x"], "can_import": false})")
                                << "Corrija os erros antes de importar.";
        // As with "ok", only the JSON value true allows the import; the text "true" is refused.
        QTest::newRow("can_import as text") << QByteArray(R"({"ok": true, "can_import": "true"})")
                                            << "Corrija os erros antes de importar.";
        // The acceptance is never set in this test, so a validation that requires it stops the
        // import.
        QTest::newRow("acceptance missing")
            << QByteArray(R"({"ok": true, "can_import": true, "requires_acceptance": true})")
            << "Confirme os ajustes genericos antes de importar.";
    }
    void importPreChecks() {
        QFETCH(QByteArray, validation);
        QFETCH(QString, notice);
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, validation));
        SheetScreen screen(server.origin());
        screen.read(twoProducts);
        awaitTask(screen.state->validate());
        // Taken after the validation, so the comparison at the end isolates what importRows() does
        // to the status line.
        const QString status = screen.state->statusText();
        awaitTask(screen.state->importRows());
        // The one request is the validation: the checks run before anything is sent for the
        // import.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(screen.interaction.notifications, QList<QString>{notice});
        QCOMPARE(screen.state->statusText(), status); // a notice only
    }

    void rollbackNeedsABatchNumber_data() {
        QTest::addColumn<QString>("field");
        // The number must be whole and above zero. "1.5" is refused rather than cut to 1, which
        // could revert another batch.
        for (const char *text : {"0", "-4", "abc", "", "1.5"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void rollbackNeedsABatchNumber() {
        QFETCH(QString, field);
        ScriptedHttpServer server;
        SheetScreen screen(server.origin());
        screen.state->setBatchIdText(field);
        // Queued although no dialog should open: if one did, the phrase would confirm it and a
        // request would reach the server, where the checks below notice it.
        screen.interaction.typedPhrases.enqueue(QStringLiteral("EXCLUIR PLANILHA"));
        awaitTask(screen.state->rollback());
        QCOMPARE(screen.interaction.notifications, QList<QString>{"Informe o ID do lote."});
        // The number is checked before the phrase is asked for.
        QVERIFY(screen.interaction.phraseDialogs.isEmpty());
        QVERIFY(server.requests().isEmpty());
    }

    // The phrase typed in small letters closes the dialog and does nothing; typed exactly
    // (blanks around it do not matter) the batch is reverted.
    void rollbackAsksForTheExactPhrase() {
        ScriptedHttpServer server;
        // One answer is enough, because the attempt with the wrong phrase must not send anything.
        server.enqueue(Answer::json(200, R"({"ok": true})"));
        SheetScreen screen(server.origin());
        // The blanks are ignored: the request below carries the number 12 and the status names
        // batch 12.
        screen.state->setBatchIdText(QStringLiteral(" 12 "));
        const QString status = screen.state->statusText();
        screen.interaction.typedPhrases.enqueue(QStringLiteral("excluir planilha"));
        awaitTask(screen.state->rollback());
        QCOMPARE(screen.interaction.phraseDialogs.size(), 1);
        const PhraseDialog &dialog = screen.interaction.phraseDialogs.first();
        QCOMPARE(dialog.title, QStringLiteral("Reverter lote de planilha"));
        QCOMPARE(dialog.lines,
                 QStringList{"Isso exclui somente os registros criados por esse lote de planilha "
                             "e vinculados pelo lastro da importacao."});
        QCOMPARE(dialog.fieldLabel, QStringLiteral("Digite EXCLUIR PLANILHA"));
        QCOMPARE(dialog.phrase, QStringLiteral("EXCLUIR PLANILHA"));
        QCOMPARE(dialog.cancelText, QStringLiteral("Cancelar"));
        QCOMPARE(dialog.acceptText, QStringLiteral("Reverter"));
        QVERIFY(!dialog.keepOpenOnMismatch);
        // A wrong phrase acts like a cancelled dialog: no request, no notification and the same
        // status line.
        QVERIFY(server.requests().isEmpty());
        QVERIFY(screen.interaction.notifications.isEmpty());
        QCOMPARE(screen.state->statusText(), status);

        screen.interaction.typedPhrases.enqueue(QStringLiteral(" EXCLUIR PLANILHA "));
        awaitTask(screen.state->rollback());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests()[0].path, QByteArray("/api/base-import/spreadsheet/rollback"));
        // The confirmation is sent without the blanks that were typed around it, and the batch
        // goes as a number, not as text.
        QCOMPARE(server.requests()[0].body,
                 QByteArray(R"({"batch_id":12,"confirmation":"EXCLUIR PLANILHA"})"));
        QCOMPARE(screen.state->statusText(), QStringLiteral("Lote 12 revertido."));
    }

    // The new batch fills the batch field; rows, validation and acceptance stay, so the same
    // rows can be sent again.
    void importFillsTheBatchField() {
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, okValidation(R"(, "requires_acceptance": true)")));
        // A fractional number is cut, not rounded: 7.9 becomes batch 7, where rounding would give
        // 8 and point at the wrong batch.
        server.enqueue(Answer::json(200, R"({"ok": true, "batch_id": 7.9})"));
        server.enqueue(Answer::json(200, R"({"ok": true, "batch_id": 8})"));
        SheetScreen screen(server.origin());
        screen.read(twoProducts);
        awaitTask(screen.state->validate());
        screen.state->setAccepted(true);
        awaitTask(screen.state->importRows());
        QCOMPARE(screen.state->lastBatchId(), std::optional<std::int64_t>(7));
        QCOMPARE(screen.state->batchIdText(), QStringLiteral("7"));
        QCOMPARE(screen.state->batchIdLabel(), QStringLiteral("ID do lote (ultimo: 7)"));
        QCOMPARE(screen.state->statusText(),
                 QStringLiteral("Importacao concluida. Lote 7 criado."));
        QVERIFY(screen.state->accepted());
        QVERIFY(screen.state->validation());
        QVERIFY(screen.state->canImport());

        // Imported again without a new validation or acceptance, because the first import left
        // both in place.
        awaitTask(screen.state->importRows());
        QCOMPARE(server.requests().size(), 3);
        // Request 0 is the validation and requests 1 and 2 are the imports, which must be equal to
        // the byte.
        QCOMPARE(server.requests()[2].body, server.requests()[1].body);
        // "accepted" is the last key of the body, so checking the end of the text is enough.
        QVERIFY(server.requests()[1].body.endsWith("\"accepted\":true}"));
        QCOMPARE(screen.state->batchIdLabel(), QStringLiteral("ID do lote (ultimo: 8)"));
    }

    // Each guarded action asked for twice before the first answer arrives runs once (a double
    // click on "Importar" once created two batches of the same rows).
    void eachActionRunsOnceWhenAskedTwice_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Validar") << "validate";
        QTest::newRow("Importar") << "import";
        QTest::newRow("Reverter") << "rollback";
    }
    void eachActionRunsOnceWhenAskedTwice() {
        QFETCH(QString, action);
        ScriptedHttpServer server;
        // Long enough for the first request to be still under way when the second call is made.
        const auto slow = std::chrono::milliseconds(50);
        // More answers are queued than a correct run uses, so a duplicate request would be
        // answered and counted instead of hanging. For "rollback" this first answer serves as
        // well, since it has "ok": true.
        server.enqueue(Answer::json(200, okValidation()).delayedBy(slow));
        for (int i = 0; i < 2; ++i)
            server.enqueue(Answer::json(200, R"({"ok": true, "batch_id": 7})").delayedBy(slow));
        SheetScreen screen(server.origin());
        screen.read(twoProducts);
        screen.state->setBatchIdText(QStringLiteral("7"));
        // An import needs a validation first; `before` is taken after it, so its request does not
        // count.
        if (action == u"import")
            awaitTask(screen.state->validate());
        const qsizetype before = server.requests().size();
        const auto run = [&] {
            if (action == u"validate")
                return screen.state->validate();
            if (action == u"import")
                return screen.state->importRows();
            // Queued on each call, so that a second dialog, if one opened, would be confirmed too
            // and show up as a second request.
            screen.interaction.typedPhrases.enqueue(QStringLiteral("EXCLUIR PLANILHA"));
            return screen.state->rollback();
        };
        // Both calls are made before either is awaited; awaiting the first in between would turn
        // this into two ordinary runs.
        auto first = run();
        auto second = run();
        awaitTask(std::move(first));
        // The refused call must finish as well, not wait for something that never comes.
        awaitTask(std::move(second));
        QCOMPARE(server.requests().size() - before, 1);
    }

    void withoutTokenNothingIsSent() {
        ScriptedHttpServer server;
        // The second argument is the token, empty here. Rows are loaded all the same, so the
        // missing token is the one thing that can stop the validation.
        SheetScreen screen(server.origin(), QString());
        screen.read(twoProducts);
        awaitTask(screen.state->validate());
        QCOMPARE(screen.state->statusText(), QStringLiteral("Faca login na retaguarda antes."));
        QCOMPARE(screen.interaction.notifications,
                 QList<QString>{"Faca login na retaguarda antes."});
        QVERIFY(server.requests().isEmpty());
    }

    void changingTheKindEmptiesTheReading() {
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, okValidation(R"(, "requires_acceptance": true)")));
        SheetScreen screen(server.origin());
        screen.read(twoProducts);
        awaitTask(screen.state->validate());
        screen.state->setAccepted(true);
        const QString status = screen.state->statusText();
        // Created after the preparation, so it counts just the signals of the change of type. A
        // single one covers rows, validation, file line and acceptance together.
        QSignalSpy changes(screen.state.get(), &SpreadsheetImportPageState::changed);
        screen.state->setSelectedType(SpreadsheetType::customers);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(screen.state->selectedType(), SpreadsheetType::customers);
        QVERIFY(screen.state->rows().empty());
        QVERIFY(!screen.state->validation());
        QVERIFY(screen.state->fileLabel().isEmpty());
        QVERIFY(!screen.state->accepted());
        // The status line still shows the text of the earlier validation, as changing the type
        // does not write to it.
        QCOMPARE(screen.state->statusText(), status);
        QVERIFY(!screen.state->canValidate() && !screen.state->canImport());
        // The text that stands for the type in requests, as "products" does in the bodies checked
        // further up.
        QCOMPARE(spreadsheetTypeWireText(screen.state->selectedType()),
                 QStringLiteral("customers"));
    }

    // While a request runs every action waits; the screen closed meanwhile shows nothing of
    // its end, neither the answer nor a failure.
    void closedScreenDropsTheLateAnswer_data() {
        // Both outcomes take the same path here: each must leave the screen as it was before the
        // request.
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("success") << okValidation();
        QTest::newRow("failure") << QByteArray(R"({"ok": false, "message": "Recusado."})");
    }
    void closedScreenDropsTheLateAnswer() {
        QFETCH(QByteArray, answer);
        ScriptedHttpServer server;
        // The delay leaves time to see the busy state and to close the screen before the answer
        // arrives.
        server.enqueue(Answer::json(200, answer).delayedBy(std::chrono::milliseconds(300)));
        SheetScreen screen(server.origin());
        screen.read(twoProducts);
        const QString status = screen.state->statusText();
        auto running = screen.state->validate();
        // Runs the event loop until the state turns busy, since that need not have happened when
        // validate() returns.
        QTRY_VERIFY(screen.state->busy());
        QVERIFY(!screen.state->canValidate() && !screen.state->canPickSpreadsheet() &&
                !screen.state->canChangeType() && !screen.state->canDownloadTemplate() &&
                !screen.state->canRollback());
        // Closed before the spy is created, so a signal from the closing itself is not counted;
        // whatever the spy sees comes from the late answer.
        screen.state->setShown(false);
        QSignalSpy changes(screen.state.get(), &SpreadsheetImportPageState::changed);
        awaitTask(std::move(running));
        // The request did go out: closing the screen drops its result but does not undo it.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(changes.isEmpty());
        QVERIFY(screen.interaction.notifications.isEmpty());
        QVERIFY(!screen.state->validation());
        QCOMPARE(screen.state->statusText(), status);
    }

    // A workbook read while its predecessor was being validated: the verdict is not about the
    // rows shown, so it is dropped.
    void newReadingDropsALateValidation() {
        ScriptedHttpServer server;
        // The delay keeps the validation open while the next workbook is read.
        server.enqueue(Answer::json(200, okValidation()).delayedBy(std::chrono::milliseconds(200)));
        SheetScreen screen(server.origin());
        screen.read(twoProducts);
        auto running = screen.state->validate();
        screen.read({{"codigo"}, {"9"}}, QStringLiteral("/planilhas/outra.xlsx"));
        awaitTask(std::move(running));
        QVERIFY(!screen.state->validation());
        // Dropping the verdict must still end the busy state, or the screen would stay locked.
        QVERIFY(!screen.state->busy());
        // The line is the one the new reading wrote, with its single row; the late verdict does
        // not overwrite it.
        QCOMPARE(screen.state->statusText(), QStringLiteral("1 linhas lidas. Clique em Validar."));
        // The expected text goes through toNativeSeparators as well, because the path is shown
        // with backslashes on Windows.
        QCOMPARE(screen.state->fileLabel(), QDir::toNativeSeparators("/planilhas/outra.xlsx"));
    }

    void templateGoesWhereTheDialogSays_data() {
        QTest::addColumn<SpreadsheetType>("type");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("products") << SpreadsheetType::products << "modelo_importacao_produtos.xlsx";
        QTest::newRow("customers")
            << SpreadsheetType::customers << "modelo_importacao_clientes.xlsx";
    }
    void templateGoesWhereTheDialogSays() {
        QFETCH(SpreadsheetType, type);
        QFETCH(QString, suggested);
        QTemporaryDir folder;
        // No server is started here: the template has to be written without asking one.
        SheetScreen screen(QStringLiteral("http://127.0.0.1:1"));
        screen.state->setSelectedType(type);
        const QString status = screen.state->statusText();

        // Nothing is queued in saveAnswers, which the scripted dialog treats as a cancel. The
        // request it recorded still shows what the dialog was asked to offer.
        awaitTask(screen.state->downloadTemplate()); // cancelled
        QCOMPARE(screen.interaction.savePicks.size(), 1);
        QCOMPARE(screen.interaction.savePicks[0].suggestedName, suggested);
        QCOMPARE(screen.interaction.savePicks[0].initialFolder, test_support::documentsFolder());
        QCOMPARE(screen.interaction.savePicks[0].filter.label, QStringLiteral("Excel"));
        QCOMPARE(screen.interaction.savePicks[0].filter.extensions, QStringList{"xlsx"});
        QCOMPARE(screen.state->statusText(), status);

        const QString path = folder.filePath(suggested);
        // A file already at the chosen path, so the check of the first bytes below proves that it
        // was replaced.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        // Flushes the three bytes and releases the file before the template is written over it.
        old.close();
        screen.interaction.saveAnswers.enqueue(path);
        awaitTask(screen.state->downloadTemplate());
        QCOMPARE(screen.state->statusText(),
                 QStringLiteral("Modelo salvo em ") + QDir::toNativeSeparators(path));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.read(2) == "PK"); // a ZIP package, the old file replaced
        QVERIFY(screen.interaction.notifications.isEmpty());

        // The folder in this path does not exist, and saving does not create it, so the write has
        // to fail.
        const QString nowhere = folder.filePath(QStringLiteral("sem-pasta/") + suggested);
        screen.interaction.saveAnswers.enqueue(nowhere);
        awaitTask(screen.state->downloadTemplate());
        // Only the start is compared, because the reason after the path differs between systems;
        // on a mismatch the whole line is printed.
        QVERIFY2(screen.state->statusText().startsWith(
                     QStringLiteral("Nao foi possivel salvar o modelo em ") +
                     QDir::toNativeSeparators(nowhere)),
                 qPrintable(screen.state->statusText()));
        // The same text goes to the status line and the notification, and it is the first
        // notification of the test.
        QCOMPARE(screen.interaction.notifications, QList<QString>{screen.state->statusText()});
    }

    // A workbook read replaces the rows, the file line, the validation and the acceptance; a
    // cancelled dialog changes nothing, and a file that is no workbook only reports why.
    void pickingAWorkbook() {
        ScriptedHttpServer server;
        // The one answer is for the validation; picking a file asks the server nothing.
        server.enqueue(Answer::json(200, okValidation(R"(, "requires_acceptance": true)")));
        QTemporaryDir folder;
        const QString workbook = folder.filePath(QStringLiteral("produtos.xlsx"));
        // The program's own template serves as a real workbook: a heading row and one sample row,
        // hence the single row counted below.
        writeSpreadsheetTemplate(SpreadsheetType::products, workbook);
        SheetScreen screen(server.origin());
        screen.read(twoProducts);
        awaitTask(screen.state->validate());
        // Gives the screen a validation and an acceptance, so that the steps below can show a
        // cancel keeping them and a reading clearing them.
        screen.state->setAccepted(true);

        awaitTask(screen.state->pickSpreadsheet()); // cancelled
        QCOMPARE(screen.interaction.filePicks.size(), 1);
        QCOMPARE(screen.interaction.filePicks[0].filter.label, QStringLiteral("Excel"));
        QCOMPARE(screen.interaction.filePicks[0].filter.extensions, QStringList{"xlsx"});
        QCOMPARE(screen.interaction.filePicks[0].initialFolder, test_support::documentsFolder());
        QVERIFY(screen.state->validation() && screen.state->accepted());
        QCOMPARE(screen.state->rows().size(), std::size_t(2));

        screen.interaction.fileAnswers.enqueue(workbook);
        awaitTask(screen.state->pickSpreadsheet());
        QCOMPARE(screen.state->statusText(), QStringLiteral("1 linhas lidas. Clique em Validar."));
        QCOMPARE(screen.state->fileLabel(), QDir::toNativeSeparators(workbook));
        QVERIFY(!screen.state->validation());
        QVERIFY(!screen.state->accepted());
        // The keys are the template's 22 columns. Record 0 is the sample row, whose column 4 holds
        // the price as the text "19,90", not as a number.
        QCOMPARE(screen.state->rows().keys().size(), 22);
        QCOMPARE(screen.state->rows().value(0, 4), QStringLiteral("19,90"));
        QVERIFY(screen.interaction.notifications.isEmpty());

        const QString notAWorkbook = folder.filePath(QStringLiteral("notas.xlsx"));
        QFile file(notAWorkbook);
        // Plain text under an .xlsx name: the content decides whether it is a workbook, not the
        // name.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("codigo;descricao\n") > 0);
        file.close();
        screen.interaction.fileAnswers.enqueue(notAWorkbook);
        awaitTask(screen.state->pickSpreadsheet());
        QCOMPARE(screen.interaction.notifications.size(), 1);
        QCOMPARE(screen.state->statusText(), screen.interaction.notifications[0]);
        QVERIFY(!screen.state->statusText().isEmpty());
        // The internal prefix is removed before the failure is shown.
        QVERIFY(!screen.state->statusText().startsWith(QStringLiteral("Exception: ")));
        // The failed reading leaves the former workbook in place, with its name and its one row.
        QCOMPARE(screen.state->fileLabel(), QDir::toNativeSeparators(workbook));
        QCOMPARE(screen.state->rows().size(), std::size_t(1));
    }

    // A workbook saved again after it was read is read again before "Validar" sends rows and
    // before "Importar" trusts a validation of the old ones; one left alone is not.
    void savedWorkbookIsReadAgain_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("Validar") << "validate";
        QTest::newRow("Importar") << "import";
    }
    void savedWorkbookIsReadAgain() {
        QFETCH(QString, operation);
        ScriptedHttpServer server;
        // As many answers as the longer case needs: "validate" sends three requests in all,
        // "import" two.
        for (int i = 0; i < 3; ++i)
            server.enqueue(Answer::json(200, okValidation()));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("produtos.xlsx"));
        writeCodes(path, {"1", "2"});
        SheetScreen screen(server.origin());
        screen.interaction.fileAnswers.enqueue(path);
        awaitTask(screen.state->pickSpreadsheet());
        awaitTask(screen.state->validate());
        QCOMPARE(server.requests().size(), 1);

        // The added code makes the new reading visible in the row count, which goes from 2 to 3.
        writeCodes(path, {"1", "2", "30"});
        run(*screen.state, operation);
        const QString reread =
            QStringLiteral("A planilha foi alterada depois da leitura e foi lida de novo.");
        QCOMPARE(screen.state->rows().size(), std::size_t(3));
        // Validating again can go on at once with the new rows, so it sends all 3 and keeps the
        // verdict. Importing cannot, because its validation was about the 2 old rows: it reads,
        // drops that verdict and asks for a new one.
        if (operation == u"validate") {
            QCOMPARE(server.requests().size(), 2);
            QCOMPARE(Json::parse(server.requests()[1].body.toStdString())["rows"].size(),
                     std::size_t(3));
            QCOMPARE(screen.interaction.notifications, QList<QString>{reread});
            QVERIFY(screen.state->validation());
        } else {
            QCOMPARE(server.requests().size(), 1); // nothing imported
            QCOMPARE(screen.interaction.notifications,
                     QList<QString>{reread + QStringLiteral(" Clique em Validar.")});
            QVERIFY(!screen.state->validation() && !screen.state->canImport());
            QCOMPARE(screen.state->statusText(),
                     QStringLiteral("3 linhas lidas. Clique em Validar."));
        }

        // Unchanged since: sent as read.
        screen.interaction.notifications.clear();
        // Run in both cases with the file untouched since the last reading; the notifications were
        // cleared so that a further notice would show.
        awaitTask(screen.state->validate());
        // The comparison counts as 1 or 0: 2 + 1 = 3 requests after "validate", 2 + 0 = 2 after
        // "import", which had sent nothing itself.
        QCOMPARE(server.requests().size(), 2 + (operation == u"validate"));
        QVERIFY(screen.interaction.notifications.isEmpty());
    }

    // The file gone since it was read: the reading's failure, and nothing sent.
    void removedWorkbookIsNotSent() {
        ScriptedHttpServer server;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("produtos.xlsx"));
        writeCodes(path, {"1"});
        SheetScreen screen(server.origin());
        screen.interaction.fileAnswers.enqueue(path);
        awaitTask(screen.state->pickSpreadsheet());
        // Removed between the reading and the validation. On Windows this also needs the reading
        // to have let go of the file.
        QVERIFY(QFile::remove(path));
        awaitTask(screen.state->validate());
        // The rows are still in memory, but they are not sent once their file cannot be read
        // again.
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(screen.interaction.notifications.size(), 1);
        QCOMPARE(screen.state->statusText(), screen.interaction.notifications[0]);
        // The early end must release the screen for the next action.
        QVERIFY(!screen.state->busy());
    }

    // A workbook whose formulas were never calculated is read as stored; the status line
    // counts its rows as always and a notification says what to do first.
    void formulasWithoutResults() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("gerada.xlsx"));
        xlsx_test::Book book;
        // Three formulas in three states: B2 has an empty value, B3 has none, and B4 has the
        // stored result 6. The first two are the ones the notice counts.
        book.sheets[0].second =
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>codigo</t></is></c>"
            "<c r=\"B1\" t=\"inlineStr\"><is><t>total</t></is></c></row>"
            "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><f>A2*2</f><v></v></c></row>"
            "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\"><f>A3*2</f></c></row>"
            "<row r=\"4\"><c r=\"A4\"><v>3</v></c><c r=\"B4\"><f>A4*2</f><v>6</v></c></row>";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(book.bytes()) > 0);
        file.close();
        SheetScreen screen(QStringLiteral("http://127.0.0.1:9"));
        screen.interaction.fileAnswers.enqueue(path);
        awaitTask(screen.state->pickSpreadsheet());
        QCOMPARE(screen.state->statusText(), QStringLiteral("3 linhas lidas. Clique em Validar."));
        // Record 0 is sheet row 2. Its formula A2*2 is not worked out to 2: the cell stays empty,
        // while record 2 shows the stored 6.
        QCOMPARE(screen.state->rows().record(0), QStringList({"1", ""}));
        QCOMPARE(screen.state->rows().record(2), QStringList({"3", "6"}));
        QCOMPARE(screen.interaction.notifications,
                 QList<QString>{"2 celula(s) com formula sem valor calculado. Abra e salve a "
                                "planilha em um programa de planilhas antes de importar."});

        // A workbook without them says nothing more.
        screen.read(twoProducts);
        // Still the notice of the first workbook: reading rows without such formulas adds none.
        QCOMPARE(screen.interaction.notifications.size(), 1);
    }

    // The template's sample among the rows is named by its sheet row after "Validar", which
    // still sends every row; a row that differs from it anywhere is somebody's real row.
    void templateSampleIsNamed_data() {
        QTest::addColumn<SpreadsheetType>("type");
        QTest::addColumn<QList<QStringList>>("grid");
        QTest::addColumn<QString>("notice");
        // Builds a heading, the sample and a real row. The edit comes before the copy, so all
        // three have the same columns, and the real row differs from the sample in its first cell
        // alone. Each grid thus also checks that one differing cell is enough.
        const auto sheet = [](SpreadsheetType type,
                              const std::function<void(QStringList &, QStringList &)> &edit) {
            const SpreadsheetTemplate content = SpreadsheetTemplate::of(type);
            QStringList headers = content.headers;
            QStringList sample = content.samples;
            edit(headers, sample);
            QStringList real = sample;
            real[0] = QStringLiteral("REAL");
            return QList<QStringList>{headers, sample, real};
        };
        const auto asIs = [](QStringList &, QStringList &) {};
        // The heading is sheet row 1, so the sample directly below it is row 2.
        const QString second = QStringLiteral("A linha 2 e o exemplo do modelo; apague-a antes "
                                              "de importar.");
        QTest::newRow("products") << SpreadsheetType::products
                                  << sheet(SpreadsheetType::products, asIs) << second;
        QTest::newRow("customers")
            << SpreadsheetType::customers << sheet(SpreadsheetType::customers, asIs) << second;
        // Blanks around a value do not make it a different one, so the sample is still recognised.
        QTest::newRow("blanks around the values")
            << SpreadsheetType::products
            << sheet(SpreadsheetType::products,
                     [](auto &, auto &s) { s[2] = QStringLiteral("  PRODUTO EXEMPLO "); })
            << second;
        // A column the template does not know is ignored as long as the sample's cell in it is
        // empty.
        QTest::newRow("an empty column of its own")
            << SpreadsheetType::products
            << sheet(SpreadsheetType::products,
                     [](auto &h, auto &s) {
                         h.append(QStringLiteral("Observacao"));
                         s.append(QString());
                     })
            << second;
        // An empty notice in the table means that no notification may appear.
        QTest::newRow("one value changed")
            << SpreadsheetType::products
            << sheet(SpreadsheetType::products,
                     [](auto &, auto &s) { s[2] = QStringLiteral("PRODUTO EXEMPLO 2"); })
            << QString();
        // Column 10 is empty in the template's sample; a value there is a difference like any
        // other.
        QTest::newRow("an empty sample cell filled")
            << SpreadsheetType::products
            << sheet(SpreadsheetType::products,
                     [](auto &, auto &s) { s[10] = QStringLiteral("1234567"); })
            << QString();
        QTest::newRow("a column of its own filled")
            << SpreadsheetType::customers
            << sheet(SpreadsheetType::customers,
                     [](auto &h, auto &s) {
                         h.append(QStringLiteral("observacao"));
                         s.append(QStringLiteral("cliente antigo"));
                     })
            << QString();
        // Renaming the heading takes the column out of the template's set, so the sample's value
        // in it is no longer found and the row does not match.
        QTest::newRow("a filled sample column missing")
            << SpreadsheetType::customers
            << sheet(SpreadsheetType::customers,
                     [](auto &h, auto &) { h[2] = QStringLiteral("outro"); })
            << QString();
        QList<QStringList> later = sheet(SpreadsheetType::customers, asIs);
        // The move swaps the last two rows, giving heading, real, sample; the blank row then goes
        // in at index 2. The sample ends up at index 3, which is sheet row 4.
        later.move(1, 2);
        later.insert(2, QStringList{QString(), QString()}); // a blank row keeps its number
        QTest::newRow("below a real row and a blank one")
            << SpreadsheetType::customers << later
            << QStringLiteral("A linha 4 e o exemplo do modelo; apague-a antes de importar.");
    }
    void templateSampleIsNamed() {
        QFETCH(SpreadsheetType, type);
        QFETCH(QList<QStringList>, grid);
        QFETCH(QString, notice);
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, okValidation()));
        SheetScreen screen(server.origin());
        // Set before the reading, because changing the type empties the rows.
        screen.state->setSelectedType(type);
        screen.read(grid);
        awaitTask(screen.state->validate());
        QCOMPARE(server.requests().size(), 1);
        const Json sent = Json::parse(server.requests()[0].body.toStdString());
        // Two rows in each case: the sample is sent despite the notice, and the blank row of the
        // last grid is left out.
        QCOMPARE(sent["rows"].size(), std::size_t(2));
        QCOMPARE(screen.state->statusText(), QStringLiteral("Validacao concluida com 0 aviso(s)."));
        // Exactly one notice, or none where the table has an empty text.
        QCOMPARE(screen.interaction.notifications,
                 notice.isEmpty() ? QList<QString>{} : QList<QString>{notice});
    }

    // Against the stand-in: the template's sample needs the acceptance of its new category
    // and subcategory; the import keeps the rows, the rollback removes them.
    void importAndRollbackAgainstTheStandIn() {
        test_support::InProcessSandbox sandbox;
        HttpClient loginClient;
        // The login uses the default user and password of SandboxOptions, so it depends on the
        // sandbox running with those defaults.
        const SandboxOptions defaults;
        const TrasvikSession session = awaitTask(
            requestLogin(loginClient, sandbox.baseUrl(), QString::fromStdString(defaults.demoUser),
                         QString::fromStdString(defaults.demoPassword)));
        // The address, token and name come from the login, so the requests below carry a token
        // that the sandbox itself issued.
        SheetScreen screen(session.serviceUrl, session.token, session.userName);
        // The two rows share the category, and the second has no subcategory, which leaves one new
        // category and one new subcategory: the 2 warnings below.
        screen.read({{"codigo", "descricao", "preco_venda", "categoria", "subcategoria", "ncm"},
                     {"1001", "PRODUTO EXEMPLO", "19,90", "GERAL", "DIVERSOS", "00000000"},
                     {"1002", "OUTRO", "1.234,50", "GERAL", "", "00000000"}});
        screen.state->setCompanyDocument(QStringLiteral("12.345.678/0001-90"));

        awaitTask(screen.state->validate());
        QCOMPARE(screen.state->statusText(), QStringLiteral("Validacao concluida com 2 aviso(s)."));
        QVERIFY(jsonIsTrueAt(*screen.state->validation(), "requires_acceptance"));
        // Tried without the acceptance first: it ends in the notice, and the import after
        // setAccepted(true) is the one that creates the batch.
        awaitTask(screen.state->importRows());
        QCOMPARE(screen.interaction.notifications,
                 QList<QString>{"Confirme os ajustes genericos antes de importar."});
        screen.state->setAccepted(true);
        awaitTask(screen.state->importRows());
        // Ends the test with the status line as its message if there is no batch, before the next
        // line dereferences it.
        QVERIFY2(screen.state->lastBatchId(), qPrintable(screen.state->statusText()));
        const std::int64_t batchId = *screen.state->lastBatchId();
        // Looks into the sandbox's storage directly, so the checks do not rest on what its answers
        // claim.
        SandboxStore &store = sandbox.server().store();
        QCOMPARE(sandbox::spreadsheetRows(store, batchId).size(), std::size_t(2));
        const Json second{{"codigo", "1002"},          {"descricao", "OUTRO"},
                          {"preco_venda", "1.234,50"}, {"categoria", "GERAL"},
                          {"subcategoria", ""},        {"ncm", "00000000"}};
        // Index 1 is the second sheet row. It must be stored as sent, with the price still the
        // text "1.234,50" and the empty subcategory kept as a key.
        QCOMPARE(sandbox::spreadsheetRows(store, batchId)[1], second.dump());

        screen.interaction.typedPhrases.enqueue(QStringLiteral("EXCLUIR PLANILHA"));
        awaitTask(screen.state->rollback());
        QCOMPARE(screen.state->statusText(), QStringLiteral("Lote %1 revertido.").arg(batchId));
        // The rollback removes the rows but keeps the batch itself, marked as reverted.
        QVERIFY(sandbox::spreadsheetRows(store, batchId).empty());
        QVERIFY(sandbox::spreadsheetBatch(store, batchId)->reverted);
    }
};

// Runs with a QCoreApplication, so the tests have an event loop for their requests and need no
// display.
QTEST_GUILESS_MAIN(SpreadsheetImportPageStateTest)
#include "SpreadsheetImportPageStateTest.moc"
