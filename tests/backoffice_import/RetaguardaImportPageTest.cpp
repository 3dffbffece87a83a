/*
 * Checks the import page and its two dialogs as real widgets: the tests click and type, then read
 * labels, visibility and enabled states. The page works on the same kind of state as the window
 * would give it, over a scripted server and queued user answers, so a click can set off a full
 * reading or batch. Those run in the event loop after the click returns, which is why the tests
 * wait with QTRY macros before they look at the result. Widgets are found by objectName, so
 * renaming one in the page breaks these tests.
 */
#include "backoffice_import/RetaguardaImportPage.h"
#include "RetaguardaTestSupport.h"
#include "backoffice_import/RetaguardaCompanyDialog.h"
#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "backoffice_import/RetaguardaFilesDialogView.h"
#include "components/InfoLine.h"
#include "support/SpokenName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using test_support::ScriptedHttpServer;
using test_support::spokenName;
using Answer = ScriptedHttpServer::Answer;

namespace {

// Searches the whole tree below root and ends the program if nothing matches, so callers can use
// the result without a null check. Where a name occurs more than once, as documentEdit does in the
// company cards, root must be narrowed to the right card.
template <typename T = QWidget> T *find(QWidget *root, const QString &objectName) {
    T *widget = root->findChild<T *>(objectName);
    if (!widget)
        qFatal("no widget %s", qPrintable(objectName));
    return widget;
}

// The value beside an InfoLine's label, or "(no line)".
QString infoValue(QWidget *root, const QString &label) {
    // Matches the label text exactly and takes the first line that has it. A missing line gives a
    // text instead of a null pointer, so the failed comparison itself shows what went wrong.
    for (InfoLine *line : root->findChildren<InfoLine *>())
        if (line->findChild<QLabel *>(QStringLiteral("infoLabel"))->text() == label)
            return line->findChild<QLabel *>(QStringLiteral("infoValue"))->text();
    return QStringLiteral("(no line)");
}

// The page as the window opens it, over a scripted service and a legacy folder.
struct Screen {
    // The page is declared after the screen and the server, so it is destroyed before both. The
    // close callback holds this pointer, so a Screen must stay where it was built and not be
    // copied or moved.
    QTemporaryDir folder;
    ScriptedHttpServer server;
    RetaguardaScreen screen{server.origin()};
    std::unique_ptr<RetaguardaImportPage> page;
    int closes = 0;

    Screen() {
        QFile file(folder.filePath(QStringLiteral("numaut.dbf")));
        if (file.open(QIODevice::WriteOnly))
            file.write("dbf");
        // The page shares the state with the screen, so a test can check both sides of a click. It
        // has to be shown, because isVisible() is false for any widget whose window is hidden.
        page = std::make_unique<RetaguardaImportPage>(screen.state, [this] { ++closes; });
        page->resize(1100, 800);
        page->show();
    }
    void answerReading(const char *scan, int status = 200) {
        ::answerReading(server, scan, status);
    }
    // The name of the page now in front in the stack, which is how the tests tell no reading, a
    // running one, a failed one and a finished one apart.
    QString view() const {
        return ::find<QStackedWidget>(page.get(), QStringLiteral("readingViews"))
            ->currentWidget()
            ->objectName();
    }
    // The leading :: is needed here and in the other helpers: this member hides the free function
    // of the same name, and without it the call would not reach that function.
    template <typename T = QWidget> T *find(const QString &objectName) const {
        return ::find<T>(page.get(), objectName);
    }
    QPushButton *button(const QString &objectName) const { return find<QPushButton>(objectName); }
};

} // namespace

class RetaguardaImportPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readingFromPickToPanel() {
        Screen screen;
        QCOMPARE(screen.view(), QStringLiteral("noReadingView"));
        QCOMPARE(screen.find<QLabel>("folderPathLabel")->text(),
                 QStringLiteral("Nenhuma pasta selecionada"));
        QVERIFY(!screen.find("processLogPanel")->isVisible());
        auto *url = screen.find<QLineEdit>("retaguardaUrlEdit");
        QCOMPARE(url->text(), screen.server.origin());
        QCOMPARE(spokenName(url), QStringLiteral("URL"));
        QCOMPARE(screen.find<QLabel>("connectedLabel")->text(), QStringLiteral("Conectado: Ana"));

        screen.answerReading(fullReading);
        QStringList views;
        // Records each view once per switch, at the moment the state signals a change. The list
        // starts with noReadingView because a change is signalled while the page still shows it.
        // The page is the context object, so the connection ends with it.
        QObject::connect(screen.screen.state.get(), &RetaguardaImportPageState::changed,
                         screen.page.get(), [&] {
                             if (views.isEmpty() || views.last() != screen.view())
                                 views << screen.view();
                         });
        screen.screen.interaction.folderAnswers.enqueue(screen.folder.path());
        screen.button("pickFolderButton")->click();
        // The click only begins the reading. This macro keeps the event loop running until the
        // panel appears or the wait times out; a plain QCOMPARE would look too early.
        QTRY_COMPARE(screen.view(), QStringLiteral("retaguardaPreviewPanel"));
        QCOMPARE(views, QStringList({"noReadingView", "readingView", "retaguardaPreviewPanel"}));

        QCOMPARE(screen.find<QLabel>("folderPathLabel")->toolTip(), screen.folder.path());
        QVERIFY(screen.find("processLogPanel")->isVisible());
        QVERIFY(screen.find<QPlainTextEdit>("processLog")
                    ->toPlainText()
                    .endsWith(QStringLiteral("[09:05:07] Base lida com sucesso.")));
        // Outside texts stay plain text.
        QCOMPARE(infoValue(screen.page.get(), "Razao social"),
                 QStringLiteral("Mercado <b>Sul</b>"));
        QCOMPARE(infoValue(screen.page.get(), "Fantasia"), QStringLiteral("-"));
        QCOMPARE(infoValue(screen.page.get(), "Cidade/UF"), QStringLiteral("PR"));
        QCOMPARE(infoValue(screen.page.get(), "2"),
                 QStringLiteral("Filial | 999 | documento proprio"));
        QCOMPARE(screen.page->findChildren<QWidget *>(QStringLiteral("countTile")).size(), 2);
        QVERIFY(screen.find("warningsBox")->isVisible());
        // Uses findChild directly, because the find helper would abort the program for a widget
        // that is rightly absent.
        QVERIFY(!screen.page->findChild<QWidget *>(QStringLiteral("blockersBox")));

        // The type: the stock option only without movements, and cleared by "Com movimento".
        auto *stock = screen.find<QCheckBox>("initialStockCheckBox");
        auto *status = screen.find<QLabel>("importStatusLine");
        QVERIFY(!stock->isVisible());
        // Start and status line differ on purpose here: the line reports on movements, the default
        // type, while the start button checked below depends on registrations alone.
        QCOMPARE(status->text(),
                 QStringLiteral("Importacao bloqueada ate resolver os pontos acima."));
        screen.button("withoutMovementsButton")->click();
        QVERIFY(stock->isVisible());
        stock->click();
        QVERIFY(screen.screen.state->importStockQuantity());
        QCOMPARE(status->text(), QStringLiteral("Somente cadastros liberado para iniciar lote."));
        // Goes to the other type and back, since the box is hidden under "with movements".
        // Unchecked on return means the page took over the cleared option instead of keeping its
        // own tick.
        screen.button("withMovementsButton")->click();
        screen.button("withoutMovementsButton")->click();
        QVERIFY(!stock->isChecked());
        // Registrations allowed: the start is offered under either type.
        QVERIFY(screen.button("startBatchButton")->isEnabled());
        QCOMPARE(screen.button("startBatchButton")->text(), QStringLiteral("Iniciar lote"));

        screen.button("showFilesButton")->click();
        QTRY_COMPARE(screen.screen.interaction.filesDialogs.size(), 1);

        // Going back does two things: it calls the window's close callback once and marks the
        // state as no longer shown.
        screen.button("backButton")->click();
        QCOMPARE(screen.closes, 1);
        QVERIFY(!screen.screen.state->isShown());
    }

    // In a small window the reading keeps room to be read and the page scrolls instead; in a
    // large one the reading takes the remaining height and nothing scrolls.
    void readingKeepsItsRoom_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("1024 x 700") << QSize(1024, 700) << true;
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << false;
    }
    void readingKeepsItsRoom() {
        QFETCH(QSize, size);
        QFETCH(bool, scrolls);
        Screen screen;
        screen.answerReading(fullReading);
        screen.screen.interaction.folderAnswers.enqueue(screen.folder.path());
        screen.button("pickFolderButton")->click();
        QTRY_COMPARE(screen.view(), QStringLiteral("retaguardaPreviewPanel"));
        screen.page->resize(size);
        QTRY_COMPARE(screen.page->size(), size);
        // Lets the pending layout work of the resize happen first; otherwise the heights and the
        // scroll range could still be those of the old size.
        QCoreApplication::processEvents();
        auto *views = screen.find<QStackedWidget>("readingViews");
        // The floor of 320 pixels holds in both rows. In the low window that leaves too little
        // height for the rest, so the outer area has to scroll.
        QVERIFY2(views->height() >= 320, qPrintable(QString::number(views->height())));
        // Finds the outermost scroll area around the views: each area that contains them replaces
        // the current pick if it contains that pick too. The order of findChildren does not
        // matter, and scroll areas inside the reading itself are not ancestors, so they are passed
        // over.
        QScrollArea *page = nullptr;
        for (auto *area : screen.page->findChildren<QScrollArea *>())
            if (area->isAncestorOf(views) && (!page || area->isAncestorOf(page)))
                page = area;
        QVERIFY(page);
        QCOMPARE(page->verticalScrollBar()->maximum() > 0, scrolls);
    }

    void failedReadingShowsTheDisplayText() {
        Screen screen;
        screen.answerReading(R"({"ok":false,"message":"SQLSTATE[42P01]: falhou"})", 500);
        screen.screen.interaction.folderAnswers.enqueue(screen.folder.path());
        screen.button("pickFolderButton")->click();
        QTRY_COMPARE(screen.view(), QStringLiteral("failedView"));
        // The panel gives the service's message as it came, while the log checked next has the
        // general text in its place.
        QCOMPARE(screen.find<QLabel>("errorText")->text(),
                 QStringLiteral("Exception: SQLSTATE[42P01]: falhou"));
        QVERIFY(screen.find<QPlainTextEdit>("processLog")
                    ->toPlainText()
                    .endsWith(QStringLiteral("Erro: Erro interno ao importar. Veja o log do "
                                             "retaguarda e tente novamente apos o ajuste.")));

        // Queued before the click, so that the retry finds its answer. It reads the same folder
        // again, with no new pick.
        screen.answerReading(fullReading);
        screen.button("retryButton")->click();
        QTRY_COMPARE(screen.view(), QStringLiteral("retaguardaPreviewPanel"));
    }

    void noWayBackWhileABatchRuns() {
        Screen screen;
        screen.answerReading(fullReading);
        screen.screen.interaction.folderAnswers.enqueue(screen.folder.path());
        screen.button("pickFolderButton")->click();
        QTRY_COMPARE(screen.view(), QStringLiteral("retaguardaPreviewPanel"));

        // The delay of 200 ms keeps the batch in its starting state long enough to check the
        // buttons, and the refusal then ends it without the later staging steps.
        screen.server.enqueueFor(retaguardaPath + "staging/start",
                                 Answer::json(422, R"({"ok":false,"message":"Recusado."})")
                                     .delayedBy(std::chrono::milliseconds(200)));
        screen.screen.interaction.typedPhrases.enqueue(QStringLiteral("NYCNLOUF FPWTXQDJEL"));
        screen.button("startBatchButton")->click();
        QTRY_VERIFY(screen.screen.state->starting());
        QVERIFY(!screen.button("startBatchButton")->isEnabled());
        QCOMPARE(screen.button("startBatchButton")->text(), QStringLiteral("Iniciando..."));
        QVERIFY(!screen.button("backButton")->isEnabled());
        QVERIFY(!screen.find<QToolButton>("titleBackButton")->isEnabled());
        // Clicking a disabled button does nothing in Qt, so the close counter has to stay at 0.
        screen.find<QToolButton>("titleBackButton")->click();
        QCOMPARE(screen.closes, 0);

        // After a refusal the user sees the service's own message, and both start and back are
        // offered again, so the batch can be retried.
        QTRY_VERIFY(!screen.screen.state->starting());
        QCOMPARE(screen.screen.interaction.messages.last().text, QStringLiteral("Recusado."));
        QVERIFY(screen.button("startBatchButton")->isEnabled());
        QVERIFY(screen.button("backButton")->isEnabled());
    }

    void companyDialogFollowsItsModel() {
        // One company whose issuer was found and one without a document or an issuer, so the
        // dialog opens with one card settled and one open.
        QList<RetaguardaCompanyCandidate> candidates;
        for (const Json &item : Json::parse(R"([
                {"legacy_id": "1", "name": "Matriz", "document": "111", "emitente_found": true,
                 "emitente": {"legal_name": "Matriz SA", "city": "Curitiba", "state": "PR"}},
                {"legacy_id": "2", "name": "Filial", "document": "", "emitente_found": false}])"))
            candidates << RetaguardaCompanyCandidate::fromJson(item);
        QStringList lookedUp;
        auto model = std::make_shared<RetaguardaCompanyDialogModel>(
            candidates, QString(),
            [&](QString document) -> QCoro::Task<Json> {
                // The lookup is noted in a plain lambda, and the coroutine inside captures
                // nothing: it receives the document as a parameter, which is copied into its
                // frame. It therefore does not depend on a closure that may be gone by the time it
                // runs on.
                lookedUp << document;
                return [](QString typed) -> QCoro::Task<Json> {
                    co_return Json{{"legal_name", "Filial " + typed.toStdString()}};
                }(document);
            },
            [](const QString &) {});
        RetaguardaCompanyDialog dialog(model);
        dialog.show();

        auto *principal = find<QComboBox>(&dialog, "principalComboBox");
        QCOMPARE(principal->count(), 2);
        QCOMPARE(principal->itemText(1), QStringLiteral("2 - Filial"));
        // No main company was passed to the model, so nothing is preselected. The user must
        // choose, even though the list already has entries.
        QCOMPARE(principal->currentIndex(), -1);
        auto *confirm = find<QPushButton>(&dialog, "confirmCompaniesButton");
        QVERIFY(!confirm->isEnabled());

        QWidget *first = find(&dialog, "companyCard0");
        QWidget *second = find(&dialog, "companyCard1");
        auto *firstDocument = find<QLineEdit>(first, "documentEdit");
        QVERIFY(firstDocument->isReadOnly());
        QCOMPARE(spokenName(firstDocument),
                 QStringLiteral("CNPJ/CPF para buscar no w_nfe.emitente"));
        QCOMPARE(find<QLabel>(first, "companyStatus")->text(),
                 QStringLiteral("Confirmado: Matriz SA | Curitiba/PR"));
        QVERIFY(!find<QLabel>(second, "originalDocument")->isVisible());

        // Saying that the document has changed unlocks the field, empties it and gives it a new
        // spoken name, so the old number cannot be searched again by mistake.
        find<QCheckBox>(first, "documentChangedCheckBox")->click();
        QVERIFY(!firstDocument->isReadOnly());
        QCOMPARE(firstDocument->text(), QString());
        QCOMPARE(spokenName(firstDocument),
                 QStringLiteral("CNPJ/CPF novo para buscar no w_nfe.emitente"));
        QTest::keyClicks(firstDocument, QStringLiteral("555"));
        find<QPushButton>(first, "searchIssuerButton")->click();
        // The scripted answer has a name but no city or state, so the place after the bar is
        // reduced to its slash.
        QTRY_COMPARE(find<QLabel>(first, "companyStatus")->text(),
                     QStringLiteral("Troca confirmada: Filial 555 | /"));

        // Enter in the field searches as the button does.
        QTest::keyClicks(find<QLineEdit>(second, "documentEdit"), QStringLiteral("222"));
        QTest::keyClick(find<QLineEdit>(second, "documentEdit"), Qt::Key_Return);
        // Waits on the model, not on a label, because the search started by the Enter key ends
        // later in the event loop.
        QTRY_VERIFY(model->working(1).confirmed);
        QCOMPARE(lookedUp, QStringList({"555", "222"}));
        QVERIFY(!confirm->isEnabled()); // no main company yet
        // Emits the signal a user's choice would send; setCurrentIndex() alone does not emit
        // activated. Index 1 is the second company, so the model must now hold its legacy id "2",
        // the last thing missing for the confirmation.
        principal->activated(1);
        QCOMPARE(model->principalChoice(), QStringLiteral("2"));
        QVERIFY(confirm->isEnabled());
        confirm->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void filesDialogShowsItsLines() {
        // The view is built from ready-made lines, with no state or server behind it, so the test
        // covers just the display and the close button.
        RetaguardaFilesDialog files;
        files.lines = {{"Produtos", "5 ativos, 1 deletados"}, {"Vendedores", "nao encontrado"}};
        RetaguardaFilesDialogView dialog(files);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Arquivos da base"));
        QCOMPARE(infoValue(&dialog, "Vendedores"), QStringLiteral("nao encontrado"));
        find<QPushButton>(&dialog, "closeFilesButton")->click();
        QVERIFY(!dialog.isVisible());
    }
};

// Widgets need a full QApplication, unlike the tests of the state alone, which manage without a
// GUI.
QTEST_MAIN(RetaguardaImportPageTest)
#include "RetaguardaImportPageTest.moc"
