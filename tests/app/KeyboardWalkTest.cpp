#include "app/HomePage.h"
#include "app/HomeState.h"
#include "app/TrasvikBaseApp.h"
#include "components/FormPieces.h"
#include "components/Icons.h"
#include "components/ImportOption.h"
#include "nfe_import/NfeImportPage.h"
#include "service/HttpClient.h"
#include "spreadsheet_import/SpreadsheetImportPage.h"
#include "support/InProcessSandbox.h"
#include "support/RecordingInteraction.h"
#include "support/ScriptedHttpServer.h"
#include "support/SpokenName.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using test_support::InProcessSandbox;
using test_support::ScriptedHttpServer;
using test_support::spokenName;

namespace {

// One screen in a window of its own, driven by the keyboard alone.
struct Screen {
    InProcessSandbox sandbox;
    ScriptedHttpServer server;
    RecordingInteraction interaction;
    HttpClient http;
    std::shared_ptr<HomeState> home;
    std::shared_ptr<ScreenState> state;
    std::unique_ptr<QWidget> page;
    QList<MenuEntry> opened;

    explicit Screen(const QString &name) {
        const TrasvikSession session{server.origin(), QStringLiteral("tok"), QStringLiteral("Ana")};
        if (name == u"login" || name == u"menu") {
            home = std::make_shared<HomeState>(
                interaction, http, HomeState::Settings{sandbox.baseUrl(), sandbox.baseUrl()});
            page = std::make_unique<HomePage>(
                home, [this](MenuEntry entry) { opened.append(entry); }, [] {});
            home->checkForUpdate();
        } else if (name == u"spreadsheet") {
            auto sheet = std::make_shared<SpreadsheetImportPageState>(interaction, http, session);
            page = std::make_unique<SpreadsheetImportPage>(sheet, [] {});
            state = sheet;
        } else {
            auto nfe = std::make_shared<NfeImportPageState>(interaction, http, session);
            page = std::make_unique<NfeImportPage>(nfe, [] {});
            state = nfe;
        }
        page->resize(1024, 700);
        page->show();
        page->activateWindow();
    }

    QWidget *focused() const { return QApplication::focusWidget(); }
    void press(int key) { QTest::keyClick(focused(), Qt::Key(key)); }
    QString focusName() const { return focused() ? spokenName(focused()) : QStringLiteral("-"); }
};

// The widget as drawn now.
QImage look(QWidget *widget) {
    return widget->grab().toImage();
}

} // namespace

class KeyboardWalkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TrasvikBaseApp::apply(*qApp); }

    // Tab visits every control once, in reading order, and comes round again; each one looks
    // different while it has the focus than without it.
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
    }
    void tabWalksEachScreenInReadingOrder() {
        QFETCH(QString, screen);
        QFETCH(QStringList, stops);
        Screen window(screen);
        QVERIFY(QTest::qWaitForWindowActive(window.page.get()));
        if (window.home)
            QTRY_VERIFY(window.home->mode() == HomeState::Mode::LoginGate);
        QTRY_VERIFY(window.focused());
        // From wherever the screen puts the focus to the first stop.
        for (int i = 0; i < 2 * stops.size() && window.focusName() != stops.first(); ++i)
            window.press(Qt::Key_Tab);
        QStringList walked;
        QStringList unmarked; // stops that look the same with and without the focus
        for (int i = 0; i <= stops.size(); ++i) {
            QWidget *widget = window.focused();
            walked << window.focusName();
            const QImage focused = look(widget);
            widget->clearFocus();
            if (look(widget) == focused)
                unmarked << window.focusName();
            widget->setFocus(Qt::TabFocusReason);
            window.press(Qt::Key_Tab);
        }
        QCOMPARE(walked, stops + QStringList{stops.first()});
        QCOMPARE(unmarked, QStringList());
    }

    // The green and the outlined buttons show the focus without changing their size.
    void buttonsShowTheFocusInPlace_data() {
        QTest::addColumn<bool>("filled");
        QTest::newRow("filled") << true;
        QTest::newRow("outlined") << false;
    }
    void buttonsShowTheFocusInPlace() {
        QFETCH(bool, filled);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QPushButton *button = form::actionButton(IconKind::Play, QStringLiteral("Importar"),
                                                 QStringLiteral("button"), filled);
        layout->addWidget(button);
        layout->addWidget(new QLineEdit);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.findChild<QLineEdit *>()->setFocus();
        const QImage before = look(button);
        const QSize size = button->sizeHint();
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        QVERIFY(look(button) != before);
        QCOMPARE(button->sizeHint(), size);
    }

    // Enter presses the focused button, as Space does; a held key presses it once.
    void enterPressesTheFocusedButton() {
        Screen window(QStringLiteral("spreadsheet"));
        QVERIFY(QTest::qWaitForWindowActive(window.page.get()));
        auto *templateButton = window.page->findChild<QPushButton *>("downloadTemplateButton");
        templateButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(templateButton, Qt::Key_Return);
        QTRY_COMPARE(window.interaction.savePicks.size(), 1);
        QTest::keyClick(templateButton, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(window.interaction.savePicks.size(), 2);
        QTest::sendKeyEvent(QTest::KeyAction::Press, templateButton, Qt::Key_Return, QString(),
                            Qt::NoModifier);
        QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(templateButton, &repeated);
        QTest::qWait(50);
        QCOMPARE(window.interaction.savePicks.size(), 3);
    }

    // Enter in the NF-e document field runs "Conferir".
    void enterInTheSearchFieldSearches() {
        Screen window(QStringLiteral("nfe"));
        window.server.enqueue(ScriptedHttpServer::Answer::json(200, R"({"ok": true})"));
        auto *document = window.page->findChild<QLineEdit *>("companyDocumentEdit");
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
        QTRY_VERIFY(window.home->mode() == HomeState::Mode::LoginGate);
        window.home->setIdentifierField(QString::fromStdString(SandboxOptions{}.demoUser));
        window.home->setPasswordField(QString::fromStdString(SandboxOptions{}.demoPassword));
        window.home->login();
        QTRY_VERIFY(window.home->mode() == HomeState::Mode::ImportMenu);
        const QList<ImportOption *> tiles = window.page->findChildren<ImportOption *>();
        QCOMPARE(tiles.size(), 6);
        tiles[0]->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (const int key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                              Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
            window.press(key);
            visited << window.focusName();
        }
        QCOMPARE(visited,
                 (QStringList{"IMPORTAR LUMBRO", "IMPORTAR LUMBRO", "IMPORTAR CAXTOR",
                              "IMPORTAR RETAGUARDA", "IMPORTAR RETAGUARDA", "EXCLUIR IMPORTACAO",
                              "EXCLUIR IMPORTACAO", "IMPORTAR NF-E", "IMPORTAR CAXTOR"}));
        window.press(Qt::Key_Return);
        QCOMPARE(window.opened, QList<MenuEntry>{MenuEntry::Caxtor});
    }
};

QTEST_MAIN(KeyboardWalkTest)
#include "KeyboardWalkTest.moc"
