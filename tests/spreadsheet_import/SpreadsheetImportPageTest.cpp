/*
 * Drives the import page and its validation panel as a user would, against an HTTP server that
 * gives out prepared answers. Most tests build a Screen over that server, feed it a grid through
 * read(), click widgets found by object name and compare what the page shows with what the shared
 * state holds. Requests finish in the event loop, so anything that depends on an answer is awaited
 * with a QTRY macro, while effects of the click itself are checked at once. Answers have to be
 * enqueued before the click that uses them, validation before import.
 */
#include "spreadsheet_import/SpreadsheetImportPage.h"
#include "SpreadsheetTestSupport.h"
#include "components/DoublePressFilter.h"
#include "spreadsheet_import/ValidationPanel.h"
#include "support/ScriptedHttpServer.h"
#include "support/SpokenName.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using test_support::ScriptedHttpServer;
using test_support::spokenName;
using Answer = ScriptedHttpServer::Answer;

namespace {

// Object names of the buttons whose enabled state is compared as one set. A button left out of
// this list would escape the checks built on enabledButtons().
const QStringList actionButtons{
    "productsButton", "customersButton", "downloadTemplateButton", "pickSpreadsheetButton",
    "validateButton", "importButton",    "rollbackButton"};

// The page as the window opens it, over a scripted service.
struct Screen : SheetScreen {
    // Belongs to the derived struct, so it is destroyed before the interaction and HTTP client in
    // SheetScreen.
    std::unique_ptr<SpreadsheetImportPage> page;
    // Counts calls of the page's close callback, so a test can tell one call from two.
    int closes = 0;

    // The base constructor runs first because the page is built on the state it creates. The page
    // has to be shown as well: isVisible() is false for every child of a hidden window, which
    // would break the visibility checks.
    explicit Screen(const QString &serviceUrl)
        : SheetScreen(serviceUrl) {
        page = std::make_unique<SpreadsheetImportPage>(state, [this] { ++closes; });
        page->resize(1000, 900);
        page->show();
    }

    // Looks through the whole widget tree for a child that matches both name and type. A missing
    // name or another type ends the run through qFatal with the name printed, so callers use the
    // result without a null check. The page keeps ownership.
    template <typename T = QWidget> T *find(const QString &objectName) const {
        T *widget = page->findChild<T *>(objectName);
        if (!widget)
            qFatal("no widget %s", qPrintable(objectName));
        return widget;
    }
    QString text(const QString &objectName) const { return find<QLabel>(objectName)->text(); }
    // The action buttons that take a click now, by name.
    QStringList enabledButtons() const {
        QStringList enabled;
        for (const QString &name : actionButtons) {
            if (find<QPushButton>(name)->isEnabled())
                enabled << name;
        }
        // Sorted by name, so expected lists must be sorted too and the order of actionButtons does
        // not matter.
        enabled.sort();
        return enabled;
    }
    // Null means that the page has no panel among its children. A panel that is merely hidden
    // would still be found, so tests that expect null require it to be out of the widget tree.
    ValidationPanel *panel() const { return page->findChild<ValidationPanel *>(); }
};

// Collects the texts of all labels that share one object name, in the order findChildren returns
// them. The panel gives each listed item such a label, so the size of the result is the number of
// lines on show.
QStringList lineTexts(QWidget *parent, const QString &objectName) {
    QStringList texts;
    for (QLabel *label : parent->findChildren<QLabel *>(objectName))
        texts << label->text();
    return texts;
}

// Builds a JSON array of numbered texts counting from 1: items(3, "Aviso ") gives "Aviso 1",
// "Aviso 2", "Aviso 3". Starting from Json::array() keeps a count of 0 an empty array instead of
// null.
Json items(int count, const char *prefix) {
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(std::string(prefix) + std::to_string(i));
    return list;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same stem, which then runs once per row.
class SpreadsheetImportPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The action row stays under the pointer while a validation runs and its results appear,
    // at the sizes the window is used at (the results make the page scroll).
    void actionRowStaysInPlace_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024 x 700") << QSize(1024, 700);
        QTest::newRow("1366 x 768") << QSize(1366, 768);
    }
    void actionRowStaysInPlace() {
        QFETCH(QSize, size);
        ScriptedHttpServer server;
        // Acceptance, 35 errors and 3 warnings together bring out every block of the panel and
        // make it taller than the window.
        Json answer{{"ok", true}, {"can_import", true}, {"requires_acceptance", true}};
        answer["errors"] = items(35, "Linha ");
        answer["warnings"] = items(3, "Aviso ");
        // The delay keeps the request running long enough for the position to be compared in the
        // busy state.
        server.enqueue(Answer::json(200, QByteArray::fromStdString(answer.dump()))
                           .delayedBy(std::chrono::milliseconds(200)));
        Screen screen(server.origin());
        // Replaces the 1000 x 900 that Screen sets by default.
        screen.page->resize(size);
        screen.read({{"codigo"}, {"1"}});
        // Lets pending layout work finish, so the position taken next is the settled one.
        QCoreApplication::processEvents();
        auto *validate = screen.find<QPushButton>("validateButton");
        // Measured in page coordinates, so a shift of any parent between the button and the page
        // shows up, not just a move inside its own row.
        const auto place = [&] { return validate->mapTo(screen.page.get(), QPoint(0, 0)); };
        const QPoint before = place();
        validate->click();
        QCoreApplication::processEvents();
        QCOMPARE(place(), before); // busy
        // Both conditions are needed: the position counts only once the panel exists and the
        // request is over.
        QTRY_VERIFY(screen.panel() && !screen.state->busy());
        QCoreApplication::processEvents();
        QCOMPARE(place(), before); // results shown
        // Shows that the results really overflow the view. With content that fits, the position
        // check would prove little.
        QVERIFY(screen.find<QScrollArea>("spreadsheetScrollArea")->verticalScrollBar()->maximum() >
                0);
    }

    // Which controls take input as the screen moves from empty to validated, and while a
    // request runs; the text fields always do.
    void enabledRules() {
        ScriptedHttpServer server;
        // Leaves 300 ms in which the busy state can be looked at before the answer ends it.
        server.enqueue(Answer::json(200, R"({"ok": true, "can_import": true})")
                           .delayedBy(std::chrono::milliseconds(300)));
        Screen screen(server.origin());
        // Written in sorted order, because it is compared directly with the sorted result of
        // enabledButtons().
        const QStringList always{"customersButton", "downloadTemplateButton",
                                 "pickSpreadsheetButton", "productsButton", "rollbackButton"};
        // Adds the buttons that depend on the current step to the constant ones and sorts again to
        // match enabledButtons().
        const auto with = [&](QStringList more) {
            more += always;
            more.sort();
            return more;
        };
        QCOMPARE(screen.enabledButtons(), always);
        QCOMPARE(screen.text("pageTitle"), QStringLiteral("Importar Planilha"));
        QCOMPARE(screen.text("statusText"),
                 QStringLiteral("Conectado: Ana. Informe a empresa e selecione uma planilha."));
        QCOMPARE(screen.text("connectedLine"), QStringLiteral("Conectado: Ana"));
        QVERIFY(screen.find<QPushButton>("productsButton")->isChecked());
        QVERIFY(!screen.find<QPushButton>("customersButton")->isChecked());
        QVERIFY(!screen.find("fileLabel")->isVisible());
        QVERIFY(!screen.find("busyBar")->isVisible());
        QVERIFY(!screen.panel());

        // The only data cell is white space, so the row is dropped and 0 rows remain. The file
        // name appears, but there is nothing to validate and "Validar" stays disabled.
        screen.read({{"codigo"}, {" "}}, QStringLiteral("/planilhas/vazia.xlsx"));
        QCOMPARE(screen.text("statusText"), QStringLiteral("0 linhas lidas. Clique em Validar."));
        QCOMPARE(screen.enabledButtons(), always);
        QVERIFY(screen.find("fileLabel")->isVisible());

        // The path contains markup on purpose: the label has to show the tags literally, hence the
        // check for Qt::PlainText. toNativeSeparators makes the comparison hold on Windows too.
        screen.read({{"codigo"}, {"1"}}, QStringLiteral("/planilhas/<b>um</b>.xlsx"));
        QCOMPARE(screen.text("fileLabel"), QDir::toNativeSeparators("/planilhas/<b>um</b>.xlsx"));
        QCOMPARE(screen.find<QLabel>("fileLabel")->textFormat(), Qt::PlainText);
        QCOMPARE(screen.enabledButtons(), with({"validateButton"}));

        screen.find<QPushButton>("validateButton")->click();
        // No event loop runs between the click and this check, so the page must turn busy within
        // the click. Even the buttons that are otherwise constantly enabled are off now.
        QCOMPARE(screen.enabledButtons(), QStringList{});
        QVERIFY(screen.find("busyBar")->isVisible());
        for (const char *field : {"urlEdit", "companyDocumentEdit", "batchIdEdit"})
            QVERIFY(screen.find<QLineEdit>(field)->isEnabled());
        QTRY_VERIFY(!screen.state->busy());
        QVERIFY(!screen.find("busyBar")->isVisible());
        // "Importar" joins the set only now, after an answer with can_import true.
        QCOMPARE(screen.enabledButtons(), with({"validateButton", "importButton"}));
        // A widget added to a shown layout is shown from the event loop, a moment later.
        QTRY_VERIFY(screen.panel() && screen.panel()->isVisible());
    }

    void validationPanel_data() {
        QTest::addColumn<QString>("validation"); // JSON
        QTest::addColumn<QString>("countLine");
        QTest::addColumn<bool>("red");
        QTest::addColumn<int>("errorLines");
        QTest::addColumn<QString>("warningCount"); // empty: no warning block
        QTest::addColumn<int>("warningLines");
        QTest::addColumn<bool>("checkBox");

        // Both lists are longer than the 20 lines the panel shows of each, and 21 is just one past
        // that cap. The count lines still give the full numbers, 35 and 21.
        const Json many{{"errors", items(35, "erro ")},
                        {"warnings", items(21, "aviso ")},
                        {"requires_acceptance", true}};
        QTest::newRow("35 errors, 21 warnings, acceptance")
            << QString::fromStdString(many.dump()) << "35 erro(s)" << true << 20 << "21 aviso(s)"
            << 20 << true;
        // Missing lists count as empty, and a missing requires_acceptance means no check box.
        QTest::newRow("nothing to report")
            << "{\"ok\": true}"
            << "Sem erros bloqueantes." << false << 0 << "" << 0 << false;
        // A list of another type is treated as empty instead of failing, and the text "true" does
        // not count as the boolean true.
        QTest::newRow("lists of the wrong type, acceptance as text")
            << "{\"errors\": \"x\", \"warnings\": 3, \"requires_acceptance\": \"true\"}"
            << "Sem erros bloqueantes." << false << 0 << "" << 0 << false;
        // Warnings alone do not block: the count line keeps its neutral text and colour while the
        // warning block and the check box appear.
        QTest::newRow("warnings only")
            << "{\"warnings\": [\"a\", \"b\"], \"requires_acceptance\": true}"
            << "Sem erros bloqueantes." << false << 0 << "2 aviso(s)" << 2 << true;
    }
    void validationPanel() {
        QFETCH(QString, validation);
        QFETCH(QString, countLine);
        QFETCH(bool, red);
        QFETCH(int, errorLines);
        QFETCH(QString, warningCount);
        QFETCH(int, warningLines);
        QFETCH(bool, checkBox);
        QList<bool> given;
        // The panel is built alone, without page or server. The second argument is the initial
        // acceptance, and each callback value is stored in given.
        ValidationPanel panel(Json::parse(validation.toStdString()), false,
                              [&](bool accepted) { given << accepted; });
        auto *count = panel.findChild<QLabel *>(QStringLiteral("errorCountLine"));
        QCOMPARE(count->text(), countLine);
        QVERIFY(count->font().bold());
        const QColor colour = count->palette().color(QPalette::WindowText);
        // Red is tested as more red than green, so the exact shade can change without touching the
        // test.
        QCOMPARE(colour.red() > colour.green(), red);
        QCOMPARE(lineTexts(&panel, QStringLiteral("errorLine")).size(), errorLines);
        auto *warnings = panel.findChild<QLabel *>(QStringLiteral("warningCountLine"));
        // The warning label is absent when there are no warnings. QString() compares equal to the
        // empty text in the table.
        QCOMPARE(warnings ? warnings->text() : QString(), warningCount);
        QCOMPARE(lineTexts(&panel, QStringLiteral("warningLine")).size(), warningLines);
        auto *box = panel.findChild<QCheckBox *>(QStringLiteral("acceptanceCheckBox"));
        QCOMPARE(box != nullptr, checkBox);
        // Rows without acceptance end here, since the rest needs the box.
        if (!box)
            return;
        QCOMPARE(box->text(), QStringLiteral("Aceito criar categorias/perfis tributarios "
                                             "genericos indicados pela validacao."));
        QVERIFY(!box->isChecked());
        // Two clicks have to report true and then false, so the callback carries the new value and
        // not just the fact of a click.
        box->click();
        box->click();
        QCOMPARE(given, QList<bool>({true, false}));
        panel.setAccepted(true); // the state's value, without calling back
        QVERIFY(box->isChecked());
        QCOMPARE(given.size(), 2);
    }

    // Items are listed in order; texts as plain text, other values by their JSON text.
    void validationItemsAsText() {
        // The inner pair becomes the object {"linha":3}, so one array holds a text, a number and
        // an object.
        const Json validation{{"errors", {"<b>Linha 2</b>", 7, {{"linha", 3}}}}};
        ValidationPanel panel(validation, false, {});
        QCOMPARE(lineTexts(&panel, QStringLiteral("errorLine")),
                 QStringList({"<b>Linha 2</b>", "7", "{\"linha\":3}"}));
        for (QLabel *line : panel.findChildren<QLabel *>(QStringLiteral("errorLine")))
            QCOMPARE(line->textFormat(), Qt::PlainText);
    }

    // The check box of the page stores the acceptance; a change of kind hides the panel,
    // disables "Validar" and "Importar" and keeps the status line.
    void acceptanceAndKindChange() {
        ScriptedHttpServer server;
        server.enqueue(
            Answer::json(200, R"({"ok": true, "can_import": true, "requires_acceptance": true})"));
        Screen screen(server.origin());
        screen.read({{"codigo"}, {"1"}});
        screen.find<QPushButton>("validateButton")->click();
        // The box belongs to the panel, which exists only after the answer has been handled.
        QTRY_VERIFY(screen.panel());
        auto *box = screen.find<QCheckBox>("acceptanceCheckBox");
        box->click();
        QVERIFY(screen.state->accepted());
        QVERIFY(box->isChecked());

        const QString status = screen.text("statusText");
        // The change of kind takes the panel away together with its check box, so box must not be
        // used after this click.
        screen.find<QPushButton>("customersButton")->click();
        QCOMPARE(screen.state->selectedType(), SpreadsheetType::customers);
        QVERIFY(screen.find<QPushButton>("customersButton")->isChecked());
        QVERIFY(!screen.panel());
        QVERIFY(!screen.find("fileLabel")->isVisible());
        QVERIFY(!screen.find<QPushButton>("validateButton")->isEnabled());
        QVERIFY(!screen.find<QPushButton>("importButton")->isEnabled());
        QCOMPARE(screen.text("statusText"), status);
        // The acceptance belonged to the validation that was discarded, so it is back to false.
        QVERIFY(!screen.state->accepted());
    }

    // What is typed reaches the state; the import writes the new batch into its field, whose
    // label (and spoken name) then names it.
    void fieldsAndTheLastBatch() {
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, R"({"ok": true, "can_import": true})"));
        server.enqueue(Answer::json(200, R"({"ok": true, "batch_id": 41})"));
        // Starts with an address other than the server's. The requests below can be answered only
        // if the typed address reached the state.
        Screen screen(QStringLiteral("http://127.0.0.1:1"));
        auto *url = screen.find<QLineEdit>("urlEdit");
        QCOMPARE(url->text(), QStringLiteral("http://127.0.0.1:1"));
        // keyClicks inserts into what is already there, so the old address has to go first.
        url->clear();
        QTest::keyClicks(url, server.origin());
        QTest::keyClicks(screen.find<QLineEdit>("companyDocumentEdit"), QStringLiteral("123"));
        QCOMPARE(screen.state->urlText(), server.origin());
        QCOMPARE(screen.state->companyDocument(), QStringLiteral("123"));
        auto *batch = screen.find<QLineEdit>("batchIdEdit");
        QCOMPARE(spokenName(batch), QStringLiteral("ID do lote"));

        screen.read({{"codigo"}, {"1"}});
        screen.find<QPushButton>("validateButton")->click();
        QTRY_VERIFY(screen.find<QPushButton>("importButton")->isEnabled());
        screen.find<QPushButton>("importButton")->click();
        QTRY_COMPARE(batch->text(), QStringLiteral("41"));
        QCOMPARE(screen.text("batchIdLabel"), QStringLiteral("ID do lote (ultimo: 41)"));
        QCOMPARE(spokenName(batch), QStringLiteral("ID do lote (ultimo: 41)"));
        QCOMPARE(screen.text("statusText"),
                 QStringLiteral("Importacao concluida. Lote 41 criado."));
        // The typed digit lands behind the 41 written by the import and gives 410, which shows
        // that the field still feeds the state after being filled by the program.
        QTest::keyClicks(batch, QStringLiteral("0"));
        QCOMPARE(screen.state->batchIdText(), QStringLiteral("410"));
    }

    // A double click on "Importar" whose first answer arrives before the second click sends
    // one import, not two batches with the same rows.
    void doubleClickOnImportSendsOnce() {
        // The third answer, batch 42, is there for a second import that gets through: it would be
        // answered normally and show up as a third request.
        ScriptedHttpServer server;
        server.enqueue(Answer::json(200, R"({"ok": true, "can_import": true})"));
        server.enqueue(Answer::json(200, R"({"ok": true, "batch_id": 41})"));
        server.enqueue(Answer::json(200, R"({"ok": true, "batch_id": 42})"));
        // The program's window is half a second; the test's is long enough for a loaded machine.
        DoublePressFilter filter(std::chrono::seconds(30));
        // Installed on the application, the filter sees the events of every widget. Qt drops it
        // when the local object is destroyed at the end of the test.
        qApp->installEventFilter(&filter);
        Screen screen(server.origin());
        screen.read({{"codigo"}, {"1"}});
        screen.find<QPushButton>("validateButton")->click();
        auto *import = screen.find<QPushButton>("importButton");
        QTRY_VERIFY(import->isEnabled());
        // mouseClick sends real press and release events, which pass through the filter. click()
        // calls the button directly and would go around it.
        QTest::mouseClick(import, Qt::LeftButton);
        QTRY_COMPARE(screen.find<QLineEdit>("batchIdEdit")->text(), QStringLiteral("41"));
        QVERIFY(import->isEnabled()); // the answer came: only the filter stands in the way
        QTest::mouseClick(import, Qt::LeftButton);
        // Gives a second request time to reach the server before the count.
        QTest::qWait(200);
        // One validation and one import.
        QCOMPARE(server.requests().size(), 2);
    }

    void leavingHidesTheState() {
        Screen screen(QStringLiteral("http://127.0.0.1:1"));
        // The click runs its slots before returning, so both effects are checked without waiting:
        // the close callback ran once, and the state knows that it is off screen.
        screen.find<QToolButton>("titleBackButton")->click();
        QCOMPARE(screen.closes, 1);
        QVERIFY(!screen.state->isShown());
    }
};

// Creates a QApplication, which widgets need. The include below pulls in the moc output, required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SpreadsheetImportPageTest)
#include "SpreadsheetImportPageTest.moc"
