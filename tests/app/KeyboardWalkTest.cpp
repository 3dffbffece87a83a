/*
 * Walks the app's screens with the keyboard alone and checks the order of the Tab stops, the
 * visible mark of the focus, and what Enter and the arrows do. Screen builds one page by name,
 * feeds it from a local sandbox, a scripted server or file fixtures, and leaves in ready the
 * condition that tells when the page has reached the state to test. A test normally waits for the
 * window to become active, then for ready, and only then presses keys, since the focus moves only
 * inside an active window. Widgets are named by their spoken names, so the expected lists also pin
 * down what a screen reader would say.
 */
#include "app/HomePage.h"
#include "app/HomeState.h"
#include "app/TrasvikBaseApp.h"
#include "backoffice_import/RetaguardaImportPage.h"
#include "backoffice_import/RetaguardaTestSupport.h"
#include "batches/RollbackPage.h"
#include "components/FormPieces.h"
#include "components/Icons.h"
#include "components/ImportOption.h"
#include "fixtures/CaxtorFixture.h"
#include "nfe_import/NfeImportPage.h"
#include "pos_import/CaxtorImportPage.h"
#include "service/HttpClient.h"
#include "spreadsheet_import/SpreadsheetImportPage.h"
#include "support/InProcessSandbox.h"
#include "support/RecordingInteraction.h"
#include "support/ScriptedHttpServer.h"
#include "support/SpokenName.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using test_support::InProcessSandbox;
using test_support::ScriptedHttpServer;
using test_support::spokenName;

namespace {

// Two companies: one under deployment (its buttons enabled), one finalised (disabled).
const char *twoCompanies = R"({"ok":true,"items":[
    {"id":7,"company_id":12,"source_type":"caxtor","company_name":"Mercado Sul",
     "company_document":"00000000000191","status":"completed",
     "import_session_status":"implantacao","created_at":"2024-05-01 10:00:00"},
    {"id":9,"company_id":13,"source_type":"planilha","company_document":"13",
     "status":"completed","import_session_status":"finalizada"}]})";

// One screen in a window of its own, in the state a person meets it in, driven by the
// keyboard alone.
struct Screen {
    // Members are destroyed in reverse order, so the page goes before the client, the servers and
    // the temporary files declared above it. Keep new fixtures above the page too.
    InProcessSandbox sandbox;
    ScriptedHttpServer server;
    RecordingInteraction interaction;
    HttpClient http;
    CaxtorFixture database;
    QTemporaryDir folder;
    std::shared_ptr<HomeState> home;
    std::shared_ptr<ScreenState> state;
    std::unique_ptr<QWidget> page;
    QList<MenuEntry> opened;
    // Polled by the tests through QTRY_VERIFY. The default suits screens that load nothing when
    // opened, such as the spreadsheet and NF-e pages.
    std::function<bool()> ready = [] { return true; };

    explicit Screen(const QString &name) {
        // The import and batch pages get a ready-made session that points at the scripted server,
        // so they need no login; login and menu run against the sandbox instead.
        const TrasvikSession session{server.origin(), QStringLiteral("tok"), QStringLiteral("Ana")};
        if (name == u"login" || name == u"menu") {
            home = std::make_shared<HomeState>(
                interaction, http, HomeState::Settings{sandbox.baseUrl(), sandbox.baseUrl()});
            page = std::make_unique<HomePage>(
                home, [this](MenuEntry entry) { opened.append(entry); }, [] {});
            home->checkForUpdate();
            // The menu comes after the login gate.
            ready = [this, menu = name == u"menu"] {
                // For the menu, ready does more than ask: it logs in when the gate appears. As it
                // is polled again and again, the loggingIn test keeps a second login from starting
                // while the first is under way.
                if (menu && home->mode() == HomeState::Mode::LoginGate && !home->loggingIn())
                    logIn();
                return home->mode() ==
                       (menu ? HomeState::Mode::ImportMenu : HomeState::Mode::LoginGate);
            };
        } else if (name == u"spreadsheet") {
            auto sheet = std::make_shared<SpreadsheetImportPageState>(interaction, http, session);
            page = std::make_unique<SpreadsheetImportPage>(sheet, [] {});
            state = sheet;
        } else if (name == u"nfe") {
            auto nfe = std::make_shared<NfeImportPageState>(interaction, http, session);
            page = std::make_unique<NfeImportPage>(nfe, [] {});
            state = nfe;
        } else if (name == u"caxtor") {
            // The company must be in the database before loadInitialPreview reads it further down.
            database.addCompany();
            auto caxtor = std::make_shared<CaxtorImportPageState>(
                interaction, http, session,
                CaxtorImportSettings{database.path(), database.folder()});
            page = std::make_unique<CaxtorImportPage>(caxtor, [] {});
            // The profile without movements brings the extra stock option that the Tab walk
            // expects. It is chosen before the preview is loaded, and ready then waits for that
            // preview.
            caxtor->setImportProfile(ImportProfile::withoutMovements);
            caxtor->loadInitialPreview();
            ready = [caxtor] {
                return caxtor->previewStatus() == CaxtorImportPageState::PreviewStatus::Ready;
            };
            state = caxtor;
        } else if (name == u"backoffice") {
            // The picked folder holds one small file, enough for the page to have something to
            // find; the reading shown comes from the scripted answers.
            QFile table(folder.filePath(QStringLiteral("numaut.dbf")));
            if (table.open(QIODevice::WriteOnly))
                table.write("dbf");
            answerReading(server, fullReading);
            auto backOffice = std::make_shared<RetaguardaImportPageState>(
                interaction, http, session, RetaguardaScreen::fastSettings());
            page = std::make_unique<RetaguardaImportPage>(backOffice, [] {});
            backOffice->setImportProfile(ImportProfile::withoutMovements);
            // pickDirectory takes the folder from this queue instead of opening a dialog, so the
            // answer has to be queued first.
            interaction.folderAnswers.enqueue(folder.path());
            backOffice->pickDirectory();
            ready = [backOffice] {
                return backOffice->readingState() == RetaguardaImportPageState::ReadingState::Ready;
            };
            state = backOffice;
        } else {
            // Every name not matched above ends here, so a new screen needs its own branch before
            // this one. The list is queued before reloadBatches asks for it.
            server.enqueue(ScriptedHttpServer::Answer::json(200, twoCompanies));
            auto batches = std::make_shared<RollbackPageState>(interaction, http, session);
            page = std::make_unique<RollbackPage>(batches, [] {});
            batches->reloadBatches();
            ready = [batches] {
                return batches->listStatus() == RollbackPageState::ListStatus::Ready;
            };
            state = batches;
        }
        page->resize(1024, 700);
        page->show();
        // Showing a window does not make it the active one, and hasFocus and focusWidget depend on
        // that. The tests still wait, because activation comes later from the window system.
        page->activateWindow();
    }

    // Logs in with the stand-in's demo user, which opens the menu.
    void logIn() {
        // The sandbox takes the demo user and password from the same default options, so the two
        // agree without being written here.
        home->setIdentifierField(QString::fromStdString(SandboxOptions{}.demoUser));
        home->setPasswordField(QString::fromStdString(SandboxOptions{}.demoPassword));
        home->login();
    }

    QWidget *focused() const { return QApplication::focusWidget(); }
    // Sends the key to whichever widget has the focus at that moment, so several calls in a row
    // follow the focus as it moves.
    void press(int key) { QTest::keyClick(focused(), Qt::Key(key)); }
    // The dash stands for no focus, so a walk that loses it fails with a readable list instead of
    // a null pointer.
    QString focusName() const { return focused() ? spokenName(focused()) : QStringLiteral("-"); }
};

// The widget as drawn now.
QImage look(QWidget *widget) {
    // Comparing two such images shows whether a state is drawn differently; no colour or border is
    // named, so the style can change freely.
    return widget->grab().toImage();
}

} // namespace

class KeyboardWalkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests, so that every page below is built with the application's
    // own setup already in place.
    void initTestCase() { TrasvikBaseApp::apply(*qApp); }

    // Tab visits every control once, in reading order, and comes round again; Shift+Tab walks
    // the same stops backwards; each stop looks different while it has the focus. Each screen
    // is in the state with the most controls: a reading shown, and without movements the stock
    // option is one more stop.
    void tabWalksEachScreenInReadingOrder_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("stops");
        QTest::newRow("login") << "login"
                               << QStringList{"URL", "Usuario, e-mail ou CPF", "Senha", "Entrar"};
        // The page scrolls by keyboard from its own stop; of the two kinds, only the chosen one
        // is a stop (the arrows choose the other).
        QTest::newRow("spreadsheet")
            << "spreadsheet"
            << QStringList{"Voltar ao menu",      "Importar Planilha", "URL",
                           "CNPJ/CPF da empresa", "Produtos",          "Baixar modelo",
                           "Selecionar XLSX",     "ID do lote",        "Reverter"};
        QTest::newRow("nfe") << "nfe"
                             << QStringList{"Voltar ao menu",
                                            "Importar NF-e",
                                            "URL",
                                            "CNPJ/CPF da empresa no Zelto e no w_nfe.emitente",
                                            "Produtos",
                                            "Participantes",
                                            "Conferir",
                                            "ID do lote",
                                            "Reverter",
                                            "Finalizar"};
        // The reading scrolls by keyboard from its own stop.
        QTest::newRow("caxtor") << "caxtor"
                                << QStringList{"Voltar ao menu",
                                               "Atualizar",
                                               "Localizar arquivo",
                                               "Leitura da base",
                                               "Sem movimento",
                                               "Importar quantidade de estoque",
                                               "URL",
                                               "Token",
                                               "Voltar",
                                               "Iniciar importacao"};
        QTest::newRow("backoffice")
            << "backoffice"
            << QStringList{
                   "Voltar ao menu",         "Atualizar",       "Localizar pasta", "URL",
                   "Log do processamento",   "Leitura da base", "Ver arquivos",    "Sem movimento",
                   "Lancar estoque inicial", "Voltar",          "Iniciar lote"};
        // The finalised company's buttons are off, so no stops.
        QTest::newRow("batches") << "batches"
                                 << QStringList{"Voltar ao menu", "URL",
                                                "Atualizar",      "Empresas em implantacao",
                                                "Finalizar",      "Limpar empresa"};
        // All six tiles are Tab stops of their own, in addition to the arrow keys, and the exit
        // button comes after them.
        QTest::newRow("menu") << "menu"
                              << QStringList{"IMPORTAR LUMBRO",
                                             "IMPORTAR CAXTOR",
                                             "IMPORTAR RETAGUARDA",
                                             "IMPORTAR PLANILHA",
                                             "IMPORTAR NF-E",
                                             "EXCLUIR IMPORTACAO",
                                             "Sair"};
    }
    void tabWalksEachScreenInReadingOrder() {
        QFETCH(QString, screen);
        QFETCH(QStringList, stops);
        Screen window(screen);
        QVERIFY(QTest::qWaitForWindowActive(window.page.get()));
        QTRY_VERIFY(window.ready());
        // A ready page may still be without focus for a moment, and the keys below need a focused
        // widget to go to.
        QTRY_VERIFY(window.focused());
        // From wherever the screen puts the focus to the first stop.
        for (int i = 0; i < 2 * stops.size() && window.focusName() != stops.first(); ++i)
            window.press(Qt::Key_Tab);
        // One step more than there are stops: for A, B, C the list must read A, B, C, A, which
        // proves that the walk closes and that nothing extra lies between the last stop and the
        // first.
        QStringList walked;
        QStringList unmarked; // stops that look the same with and without the focus
        for (int i = 0; i <= stops.size(); ++i) {
            QWidget *widget = window.focused();
            walked << window.focusName();
            const QImage focused = look(widget);
            // The same widget is drawn with and without the focus, so nothing but the focus can
            // make the two images differ.
            widget->clearFocus();
            if (look(widget) == focused)
                unmarked << window.focusName();
            // The focus has to be back before the next Tab, or the walk would lose its place. The
            // Tab reason makes it arrive as it would from the keyboard.
            widget->setFocus(Qt::TabFocusReason);
            window.press(Qt::Key_Tab);
        }
        QCOMPARE(walked, stops + QStringList{stops.first()});
        QCOMPARE(unmarked, QStringList());
        QStringList back;
        // The forward loop ended one past the first stop, on B for A, B, C. Going back from there
        // gives A, C, B, A, and prepending turns that round to A, B, C, A, the same list as
        // before.
        for (int i = 0; i <= stops.size(); ++i) {
            window.press(Qt::Key_Backtab);
            back.prepend(window.focusName());
        }
        QCOMPARE(back, stops + QStringList{stops.first()});
    }

    // The green and the outlined buttons and the halves of a two-choice selector show the
    // focus without changing their size.
    void buttonsShowTheFocusInPlace_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("filled") << "filled";
        QTest::newRow("outlined") << "outlined";
        QTest::newRow("first half") << "first half";
        QTest::newRow("second half") << "second half";
    }
    void buttonsShowTheFocusInPlace() {
        QFETCH(QString, kind);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        const QString text = QStringLiteral("Importar");
        // The kind's own words choose the button: a name ending in "half" makes a segment, whose
        // side comes from its beginning; of the other two, only "filled" sets the last argument of
        // actionButton.
        QPushButton *button =
            kind.endsWith(u"half")
                ? form::segment(QIcon(), text, QStringLiteral("button"),
                                kind.startsWith(u"first") ? form::SegmentSide::First
                                                          : form::SegmentSide::Second)
                : form::actionButton(IconKind::Play, text, QStringLiteral("button"),
                                     kind == u"filled");
        layout->addWidget(button);
        // Gives the focus somewhere else to rest, so that the first image shows the button without
        // it.
        layout->addWidget(new QLineEdit);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.findChild<QLineEdit *>()->setFocus();
        const QImage before = look(button);
        const QSize size = button->sizeHint();
        button->setFocus(Qt::TabFocusReason);
        // Without this check, a button that refused the focus would look like one that fails to
        // show it.
        QVERIFY(button->hasFocus());
        QVERIFY(look(button) != before);
        // A thicker border on focus would change the size hint and make the neighbours jump.
        QCOMPARE(button->sizeHint(), size);
    }

    // Enter presses the focused button, as Space does, on every screen; a held key presses it
    // once.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("button");
        QTest::newRow("spreadsheet") << "spreadsheet"
                                     << "Baixar modelo";
        QTest::newRow("nfe") << "nfe"
                             << "Reverter";
        QTest::newRow("caxtor") << "caxtor"
                                << "Localizar arquivo";
        QTest::newRow("backoffice") << "backoffice"
                                    << "Ver arquivos";
        QTest::newRow("batches") << "batches"
                                 << "Atualizar";
        QTest::newRow("menu tile") << "menu"
                                   << "IMPORTAR LUMBRO";
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, screen);
        QFETCH(QString, button);
        Screen window(screen);
        QVERIFY(QTest::qWaitForWindowActive(window.page.get()));
        QTRY_VERIFY(window.ready());
        // Stays null when no visible button has the name, which the check after the loop reports
        // before anything is pressed.
        QAbstractButton *pressed = nullptr;
        for (auto *candidate : window.page->findChildren<QAbstractButton *>())
            if (candidate->isVisible() && spokenName(candidate) == button)
                pressed = candidate;
        QVERIFY(pressed);
        QSignalSpy clicks(pressed, &QAbstractButton::clicked);
        pressed->setFocus(Qt::TabFocusReason);
        // Return and the keypad's Enter are different keys in Qt, so both are tried. Each click is
        // waited for before the next key, which keeps the counts 1 and 2 unmistakable.
        QTest::keyClick(pressed, Qt::Key_Return);
        QTRY_COMPARE(clicks.size(), 1);
        QTest::keyClick(pressed, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(clicks.size(), 2);
        // A press without a release, followed by a press marked as auto-repeat by the last
        // argument: this is how a held key arrives.
        QTest::sendKeyEvent(QTest::KeyAction::Press, pressed, Qt::Key_Return, QString(),
                            Qt::NoModifier);
        QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(pressed, &repeated);
        // Leaves time for an unwanted extra click to arrive. The total must then be 3: two from
        // the full key strokes and one from the held key.
        QTest::qWait(50);
        QCOMPARE(clicks.size(), 3);
    }

    // Enter in the NF-e document field runs "Conferir".
    void enterInTheSearchFieldSearches() {
        Screen window(QStringLiteral("nfe"));
        // Queued before Return is pressed, so that the answer is there when the request comes.
        window.server.enqueue(ScriptedHttpServer::Answer::json(200, R"({"ok": true})"));
        auto *document = window.page->findChild<QLineEdit *>("companyDocumentEdit");
        // The keys go straight to the field, so this test needs neither an active window nor the
        // focus.
        QTest::keyClicks(document, QStringLiteral("32.456.487/0001-08"));
        QTest::keyClick(document, Qt::Key_Return);
        QTRY_COMPARE(window.server.requests().size(), 1);
        QCOMPARE(window.server.requests()[0].path,
                 QByteArray("/api/base-import/contador-nfe/scan"));
    }

    // On the menu the arrows move across the tiles as across a grid of three columns; at an
    // edge the focus stays; Enter opens the tile.
    void arrowsMoveAcrossTheMenu() {
        Screen window(QStringLiteral("menu"));
        QVERIFY(QTest::qWaitForWindowActive(window.page.get()));
        // Logs in by hand here rather than through ready: the gate must be up before logIn fills
        // in its fields.
        QTRY_VERIFY(window.home->mode() == HomeState::Mode::LoginGate);
        window.logIn();
        QTRY_VERIFY(window.home->mode() == HomeState::Mode::ImportMenu);
        const QList<ImportOption *> tiles = window.page->findChildren<ImportOption *>();
        QCOMPARE(tiles.size(), 6);
        // A fixed start in the top left corner, whatever the page itself focused when the menu
        // opened.
        tiles[0]->setFocus(Qt::TabFocusReason);
        QStringList visited;
        // With the tiles numbered 0 1 2 over 3 4 5, the keys lead from 0 to 0, 0, 1, 2, 2, 5, 5,
        // 4, 1. The repeats are the edges: left and up at 0, right at 2, down at 5.
        for (const int key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                              Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
            window.press(key);
            visited << window.focusName();
        }
        QCOMPARE(visited,
                 (QStringList{"IMPORTAR LUMBRO", "IMPORTAR LUMBRO", "IMPORTAR CAXTOR",
                              "IMPORTAR RETAGUARDA", "IMPORTAR RETAGUARDA", "EXCLUIR IMPORTACAO",
                              "EXCLUIR IMPORTACAO", "IMPORTAR NF-E", "IMPORTAR CAXTOR"}));
        // The walk ended on tile 1, so Return must open that entry, and only that one.
        window.press(Qt::Key_Return);
        QCOMPARE(window.opened, QList<MenuEntry>{MenuEntry::Caxtor});
    }
};

// Focus, drawing and key events need a full QApplication, which also gives initTestCase its qApp.
QTEST_MAIN(KeyboardWalkTest)
#include "KeyboardWalkTest.moc"
