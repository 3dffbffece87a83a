/*
 * Drives the home page as a person would, from the update check through the login to the import
 * menu, and reads back what its widgets show. The tests start a local sandbox service, except the
 * failed check, which uses a dead address, and find widgets mostly by spoken name. Window shows
 * the page first and starts the check last, so a test can see the checking gate at once and then
 * waits with QTRY_VERIFY for what the answer brings. Clicks that lead out of the page land in
 * Window's records: opened, exits and the recording interaction.
 */
#include "app/HomePage.h"
#include "app/HomeState.h"
#include "components/ImportOption.h"
#include "service/HttpClient.h"
#include "support/InProcessSandbox.h"
#include "support/RecordingInteraction.h"
#include "support/SpokenName.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using test_support::InProcessSandbox;
using test_support::spokenName;

namespace {

// Finds the visible widget of type T whose spoken name is the text a person reads.
template <typename T> T *visibleByName(QWidget *root, const QString &name) {
    // The page also holds hidden widgets, such as the download address label before it is needed,
    // so existing is not enough. A null result means that no such widget is on show now, and the
    // tests use that to check that a control is absent.
    for (T *widget : root->findChildren<T *>())
        if (widget->isVisible() && spokenName(widget) == name)
            return widget;
    return nullptr;
}

// Compares the whole text of a visible label: a longer sentence that contains the words does not
// match.
bool showsText(QWidget *root, const QString &text) {
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

// Members are destroyed in reverse order, so the page goes before its state, and the state pointer
// before the client and the interaction it was built with.
struct Window {
    RecordingInteraction interaction;
    HttpClient http;
    std::shared_ptr<HomeState> state;
    std::unique_ptr<HomePage> page;
    QList<MenuEntry> opened;
    int exits = 0;

    explicit Window(const QString &serviceUrl) {
        // One URL fills both settings, so a test points the whole page at a single service.
        state = std::make_shared<HomeState>(interaction, http,
                                            HomeState::Settings{serviceUrl, serviceUrl});
        page = std::make_unique<HomePage>(
            state, [this](MenuEntry entry) { opened.append(entry); }, [this] { ++exits; });
        page->resize(1000, 700);
        page->show();
        state->checkForUpdate();
    }
};

} // namespace

class HomePageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstFrameIsTheCheckingGateWithoutButtons() {
        InProcessSandbox sandbox;
        Window window(sandbox.baseUrl());
        QWidget *page = window.page.get();
        // A plain QVERIFY, not QTRY_VERIFY: the constructor has only just started the check, and
        // waiting here would let the answer replace the gate.
        QVERIFY(showsText(page, QStringLiteral("Verificando atualizacao")));
        QVERIFY(
            page->findChild<QProgressBar *>(QStringLiteral("updateCheckProgressBar"))->isVisible());
        for (QPushButton *button : page->findChildren<QPushButton *>())
            QVERIFY2(!button->isVisible(), qPrintable(button->text()));
        QVERIFY(!visibleByName<QLineEdit>(page, QStringLiteral("Senha")));
    }

    void loginThroughTheFormOpensTheMenu() {
        InProcessSandbox sandbox;
        Window window(sandbox.baseUrl());
        QWidget *page = window.page.get();
        // The form comes only after the check is answered. Once this wait has passed, the lookups
        // below can be used without a null test.
        QTRY_VERIFY(visibleByName<QLineEdit>(page, QStringLiteral("Usuario, e-mail ou CPF")));
        QVERIFY(!visibleByName<QPushButton>(page, QStringLiteral("Sair")));

        auto *url = visibleByName<QLineEdit>(page, QStringLiteral("URL"));
        QVERIFY(url->isReadOnly());
        QCOMPARE(url->text(), sandbox.baseUrl());
        QTest::keyClicks(visibleByName<QLineEdit>(page, QStringLiteral("Usuario, e-mail ou CPF")),
                         QStringLiteral("demo"));
        auto *password = visibleByName<QLineEdit>(page, QStringLiteral("Senha"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::keyClicks(password, QString::fromStdString(SandboxOptions{}.demoPassword));
        // Return in the password field must send the form by itself; no button is clicked.
        QTest::keyClick(password, Qt::Key_Return);

        QTRY_VERIFY(showsText(page, QStringLiteral("Conectado: Demonstracao")));
        QVERIFY(visibleByName<QPushButton>(page, QStringLiteral("Sair")));

        QStringList titles;
        for (ImportOption *tile : page->findChildren<ImportOption *>())
            titles << spokenName(tile);
        QCOMPARE(titles, (QStringList{"IMPORTAR LUMBRO", "IMPORTAR CAXTOR", "IMPORTAR RETAGUARDA",
                                      "IMPORTAR PLANILHA", "IMPORTAR NF-E", "EXCLUIR IMPORTACAO"}));

        // The comparison above fixed the order, so tiles[0] and tiles[1] are the first two titles.
        // The first only notifies and must leave opened empty; the second reports its entry
        // through the callback, once.
        auto tiles = page->findChildren<ImportOption *>();
        QTest::mouseClick(tiles[0], Qt::LeftButton);
        QCOMPARE(window.interaction.notifications,
                 QList<QString>{"IMPORTAR LUMBRO: regras de importacao pendentes."});
        QVERIFY(window.opened.isEmpty());
        QTest::mouseClick(tiles[1], Qt::LeftButton);
        QCOMPARE(window.opened, QList<MenuEntry>{MenuEntry::Caxtor});

        QTest::mouseClick(visibleByName<QPushButton>(page, QStringLiteral("Sair")), Qt::LeftButton);
        QCOMPARE(window.exits, 1);
    }

    void mandatoryUpdateIsSpokenAndItsNotesShownAsPlainText() {
        SandboxOptions options;
        options.manifestBuild = 11;
        // Markup and an entity: a label left to guess its format would draw bold text and a bare
        // ampersand. text() gives back the raw string in either case, so the format is checked as
        // well.
        options.manifestNotes = "<b>Novidades</b> &amp; correcoes";
        InProcessSandbox sandbox(options);
        Window window(sandbox.baseUrl());
        QWidget *page = window.page.get();
        // Found by object name, because the spoken name is the very thing that changes during this
        // test.
        auto *title = page->findChild<QWidget *>(QStringLiteral("updateGateSection"))
                          ->findChild<QLabel *>(QStringLiteral("sectionTitle"));
        QCOMPARE(spokenName(title), QStringLiteral("Verificando atualizacao"));

        QTRY_VERIFY(showsText(page, QStringLiteral("Atualizacao obrigatoria")));
        // The title changed after the label was made: a screen reader hears the new words.
        QCOMPARE(spokenName(title), QStringLiteral("Atualizacao obrigatoria"));
        auto *notes = page->findChild<QLabel *>(QStringLiteral("updateNotesLabel"));
        QCOMPARE(notes->textFormat(), Qt::PlainText);
        QCOMPARE(notes->text(), QStringLiteral("<b>Novidades</b> &amp; correcoes"));
        QVERIFY(visibleByName<QPushButton>(page, QStringLiteral("Baixar atualizacao")));
    }

    // Without a browser "Baixar atualizacao" leaves the address to copy; with one, nothing more.
    void downloadWithoutABrowserShowsTheAddress_data() {
        QTest::addColumn<bool>("browserOpens");
        QTest::newRow("no browser") << false;
        QTest::newRow("browser") << true;
    }
    void downloadWithoutABrowserShowsTheAddress() {
        QFETCH(bool, browserOpens);
        SandboxOptions options;
        options.manifestBuild = 11;
        options.manifestDownloadUrl = "https://example.com/setup.exe";
        InProcessSandbox sandbox(options);
        Window window(sandbox.baseUrl());
        window.interaction.browserOpens = browserOpens;
        QWidget *page = window.page.get();
        QTRY_VERIFY(visibleByName<QPushButton>(page, QStringLiteral("Baixar atualizacao")));
        auto *address = page->findChild<QLabel *>(QStringLiteral("downloadAddressLabel"));
        QVERIFY(!address->isVisible());
        QTest::mouseClick(visibleByName<QPushButton>(page, QStringLiteral("Baixar atualizacao")),
                          Qt::LeftButton);
        // The address is handed over exactly once in both rows; browserOpens decides only how that
        // attempt turns out.
        QCOMPARE(window.interaction.openedUrls.size(), 1);
        QCOMPARE(address->isVisible(), !browserOpens);
        QCOMPARE(!!visibleByName<QPushButton>(page, QStringLiteral("Copiar endereco")),
                 !browserOpens);
        // With a browser, the two checks above have already shown that neither the address nor the
        // copy button appeared.
        if (browserOpens)
            return;
        QCOMPARE(address->text(), QStringLiteral("https://example.com/setup.exe"));
        QCOMPARE(address->textFormat(), Qt::PlainText);
        // Qt has separate flags for selecting by mouse and by keyboard, so this one is tested by
        // itself.
        QVERIFY(address->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        QTest::mouseClick(visibleByName<QPushButton>(page, QStringLiteral("Copiar endereco")),
                          Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("https://example.com/setup.exe"));
        QCOMPARE(window.interaction.notifications, QList<QString>{"Endereco copiado."});
        // Copying the address must not use up the gate: the download can still be tried again.
        QVERIFY(visibleByName<QPushButton>(page, QStringLiteral("Baixar atualizacao")));
    }

    void failedCheckShowsRetryOnly() {
        Window window(QStringLiteral("http://127.0.0.1:1")); // nothing listens there
        QWidget *page = window.page.get();
        QTRY_VERIFY(showsText(page, QStringLiteral("Nao foi possivel verificar atualizacao")));
        QVERIFY(visibleByName<QPushButton>(page, QStringLiteral("Tentar novamente")));
        QVERIFY(!visibleByName<QPushButton>(page, QStringLiteral("Baixar atualizacao")));
        QVERIFY(!visibleByName<QPushButton>(page, QStringLiteral("Sair")));
    }
};

// The widgets and the clipboard need a full QApplication, which QTEST_MAIN creates for a widget
// test.
QTEST_MAIN(HomePageTest)
#include "HomePageTest.moc"
