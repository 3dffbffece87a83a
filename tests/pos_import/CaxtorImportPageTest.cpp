/*
 * Drives the import page through its own widgets and checks what a user would see, hear from a
 * screen reader or be able to click. Most tests build a Screen over a database path, which wires
 * client, state and page together and starts the first reading, then wait for a named view before
 * touching that view's widgets. Clicks and typed text travel from the page into the shared state,
 * and the state's change signal brings the page back in line with it. Readings and requests finish
 * later on the event loop, so results are awaited with the QTRY macros.
 */
#include "pos_import/CaxtorImportPage.h"
#include "app/Toast.h"
#include "app/WidgetInteraction.h"
#include "components/InfoLine.h"
#include "fixtures/CaxtorFixture.h"
#include "pos_import/CaxtorImportPageState.h"
#include "service/HttpClient.h"
#include "support/RecordingInteraction.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// What a screen reader announces for the widget: Qt's own name unless one was set.
QString spokenName(QWidget *widget) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The page over a database path, as the window opens it, with scripted dialogs.
struct Screen {
    // Members are destroyed in reverse order, so the page goes first, then this struct's hold on
    // the state, and last the client and the dialogs that were handed to the state. Keep this
    // order when adding members.
    RecordingInteraction interaction;
    // Held by pointer so that a test can destroy the client while the page and state live on, as
    // importingLocksTheScreen does.
    std::unique_ptr<HttpClient> http = std::make_unique<HttpClient>();
    std::shared_ptr<CaxtorImportPageState> state;
    std::unique_ptr<CaxtorImportPage> page;
    int closes = 0;
    QStringList viewsSeen; // the view after each redraw

    // The default address suits tests that send no request; a test that starts an import passes
    // the address of a server it listens on itself.
    explicit Screen(const QString &path,
                    const QString &serviceUrl = QStringLiteral("http://127.0.0.1:1")) {
        state = std::make_shared<CaxtorImportPageState>(
            interaction, *http,
            TrasvikSession{serviceUrl, QStringLiteral("token-1"), QStringLiteral("demo")},
            CaxtorImportSettings{path, QFileInfo(path).path()});
        page = std::make_unique<CaxtorImportPage>(state, [this] { ++closes; });
        page->resize(1000, 760);
        // isVisible() on a child is true only while its ancestors are shown too, so without this
        // the checks on the warning box could never see it appear.
        page->show();
        // Connected after the page, so this runs once the page has redrawn.
        QObject::connect(state.get(), &CaxtorImportPageState::changed, page.get(),
                         [this] { viewsSeen.append(currentView()); });
        // Comes last: started before the connection above, the reading could change the view
        // without viewsSeen recording it.
        state->loadInitialPreview();
    }

    // Searches the page's whole widget tree by object name and type. A missing widget aborts the
    // test program with its name, so callers may use the result without a null check.
    template <typename T = QWidget> T *find(const QString &objectName) const {
        T *widget = page->findChild<T *>(objectName);
        if (!widget)
            qFatal("no widget %s", qPrintable(objectName));
        return widget;
    }
    QString currentView() const {
        return find<QStackedWidget>(QStringLiteral("readingViews"))->currentWidget()->objectName();
    }
    // The value shown beside an InfoLine's label.
    QString infoValue(const QString &label) const {
        // The first line whose label matches wins. Both fallback texts are in parentheses so that
        // a wrong format or a missing line shows up as a readable mismatch in the comparison
        // rather than as a crash.
        for (InfoLine *line : page->findChildren<InfoLine *>()) {
            if (line->findChild<QLabel *>(QStringLiteral("infoLabel"))->text() == label) {
                auto *value = line->findChild<QLabel *>(QStringLiteral("infoValue"));
                // A QLabel guesses its format by default, so a value passes here only if the page
                // set plain text explicitly; otherwise markup stored in the database could be
                // rendered.
                return value->textFormat() == Qt::PlainText ? value->text()
                                                            : QStringLiteral("(rich text)");
            }
        }
        return QStringLiteral("(no line)");
    }
    QPushButton *button(const QString &objectName) const { return find<QPushButton>(objectName); }
};

} // namespace

class CaxtorImportPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void viewFollowsTheReading() {
        // The folder is new and empty, so the path names no file and the first reading has to
        // fail.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("vorsk_db.db"));
        Screen screen(path);
        // The loading card shows until the reading ends.
        QTRY_COMPARE(screen.currentView(), QStringLiteral("failedView"));
        // An exact list: a redraw too many would append a view name again and break the
        // comparison, as would a skipped loading view.
        QCOMPARE(screen.viewsSeen, QStringList({"loadingView", "failedView"}));
        QCOMPARE(screen.find<QLabel>(QStringLiteral("errorText"))->text(),
                 "Exception: Base CAXTOR nao encontrada em " + path);
        QCOMPARE(screen.find<QLabel>(QStringLiteral("databasePathLabel"))->toolTip(), path);

        // The database appears; the panel's retry reads it again.
        CaxtorFixture db;
        db.addCompany();
        // QFile::copy refuses to overwrite, so this also shows that the failed reading left no
        // file of its own at the path.
        QVERIFY(QFile::copy(db.path(), path));
        // Cleared before the click, so the list below holds the redraws of the retry alone.
        screen.viewsSeen.clear();
        screen.button(QStringLiteral("retryButton"))->click();
        QTRY_COMPARE(screen.currentView(), QStringLiteral("previewPanel"));
        QCOMPARE(screen.viewsSeen, QStringList({"loadingView", "previewPanel"}));
        QCOMPARE(screen.infoValue(QStringLiteral("Razao social")),
                 QStringLiteral("Mercado Exemplo Ltda"));
        QCOMPARE(screen.page->findChildren<QWidget *>(QStringLiteral("countTile")).size(), 10);
        QVERIFY(screen.button(QStringLiteral("startImportButton"))->isEnabled());
        QVERIFY(!screen.find(QStringLiteral("importWarningBox"))->isVisible());
    }

    void companyIsShownAsPlainText_data() {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("cityState");
        // The slash appears only between two non-empty parts; one part stands alone, and with
        // neither the line shows a dash.
        QTest::newRow("city and state") << "Recife"
                                        << "PE"
                                        << "Recife/PE";
        QTest::newRow("city only") << "Recife"
                                   << ""
                                   << "Recife";
        QTest::newRow("state only") << ""
                                    << "PE"
                                    << "PE";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "-";
    }

    void companyIsShownAsPlainText() {
        QFETCH(QString, city);
        QFETCH(QString, state);
        QFETCH(QString, cityState);
        CaxtorFixture db;
        // The company row points to city 5, inserted just before it, which is how the row's city
        // and state reach the page. The legal name carries markup and the trade name is empty, for
        // the last two checks.
        db.exec(QStringLiteral("INSERT INTO cidade VALUES (5, '%1', '%2');"
                               "INSERT INTO dados_empresa (id_dados_empresa, razao_social, nome,"
                               " id_cidade) VALUES (1, '<b>x</b>', '', 5);")
                    .arg(city, state));
        Screen screen(db.path());
        QTRY_COMPARE(screen.currentView(), QStringLiteral("previewPanel"));
        QCOMPARE(screen.infoValue(QStringLiteral("Cidade/UF")), cityState);
        // The tags must come back as typed characters; a label left to guess its format would
        // yield "(rich text)" here.
        QCOMPARE(screen.infoValue(QStringLiteral("Razao social")), QStringLiteral("<b>x</b>"));
        QCOMPARE(screen.infoValue(QStringLiteral("Fantasia")), QStringLiteral("-"));
    }

    void importTypeDrivesStockOptionAndNote() {
        CaxtorFixture db;
        db.addCompany();
        Screen screen(db.path());
        QTRY_COMPARE(screen.currentView(), QStringLiteral("previewPanel"));
        // These pointers are fetched once and used across the type switches, so the page has to
        // update its widgets in place rather than rebuild them.
        auto *stock = screen.find<QCheckBox>(QStringLiteral("importStockQuantityCheckBox"));
        auto *hint = screen.find<QLabel>(QStringLiteral("stockOptionHint"));
        auto *note = screen.find<QLabel>(QStringLiteral("importProfileNote"));
        const QString withHint = QStringLiteral(
            "Desativado com movimento: entradas, vendas e ajustes alimentam o estoque.");
        const QString withNote =
            QStringLiteral("Importa cadastros, entradas, vendas, caixa, financeiro, XMLs e "
                           "movimentos.");

        // With movements the option is disabled yet shows the stored value.
        QVERIFY(screen.button(QStringLiteral("withMovementsButton"))->isChecked());
        QVERIFY(!stock->isEnabled());
        QVERIFY(stock->isChecked());
        QCOMPARE(hint->text(), withHint);
        QCOMPARE(note->text(), withNote);

        screen.button(QStringLiteral("withoutMovementsButton"))->click();
        // Checks the state and not just the button, since the state is what the import reads its
        // type from.
        QCOMPARE(screen.state->importProfile(), ImportProfile::withoutMovements);
        QVERIFY(stock->isEnabled());
        QCOMPARE(hint->text(), QStringLiteral("Cria inventario inicial para lastrear o saldo "
                                              "quando nao houver movimentos."));
        QCOMPARE(note->text(), QStringLiteral("Importa cadastros/configuracoes. Vendas, entradas, "
                                              "caixa, financeiro e XMLs operacionais ficam fora."));
        // click() does nothing on a disabled box, so this step depends on the type having been
        // switched first. The box goes from checked to unchecked, a value that differs from the
        // initial one and can be followed through the next switch.
        stock->click();
        QVERIFY(!screen.state->importStockQuantity());

        screen.button(QStringLiteral("withMovementsButton"))->click();
        QVERIFY(!stock->isEnabled());
        QVERIFY(!stock->isChecked()); // switching the type never changes the option
        QCOMPARE(hint->text(), withHint);
        QCOMPARE(note->text(), withNote);
    }

    void typedFieldsSurviveRedraws() {
        CaxtorFixture db;
        db.addCompany();
        // No import is started here, so the address serves purely as text to edit.
        Screen screen(db.path(), QStringLiteral("http://service.test"));
        QTRY_COMPARE(screen.currentView(), QStringLiteral("previewPanel"));
        auto *url = screen.find<QLineEdit>(QStringLiteral("retaguardaUrlEdit"));
        auto *token = screen.find<QLineEdit>(QStringLiteral("retaguardaTokenEdit"));
        // The names are checked through the accessibility interface because the text inside a line
        // edit is its value, not its name.
        QCOMPARE(spokenName(url), QStringLiteral("URL"));
        QCOMPARE(spokenName(token), QStringLiteral("Token"));
        QCOMPARE(token->echoMode(), QLineEdit::Password);
        QCOMPARE(token->text(), QStringLiteral("token-1"));

        // hasFocus() is true only in the active window, so the focus check at the end needs the
        // window activated first.
        screen.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen.page.get()));
        url->setFocus();
        // The four typed characters go in at position 7 and leave the cursor at 11, in the middle
        // of the text.
        url->setCursorPosition(7); // after "http://"
        QTest::keyClicks(url, QStringLiteral("api."));
        QCOMPARE(screen.state->retaguardaUrl(), QStringLiteral("http://api.service.test"));

        // Focus leaves the field and returns before the redraw, and the cursor is then put back at
        // 7 + 4 = 11 explicitly.
        screen.button(QStringLiteral("withoutMovementsButton"))->setFocus();
        url->setFocus();
        url->setCursorPosition(11);
        screen.state->setImportProfile(ImportProfile::withoutMovements); // a redraw
        QCOMPARE(url->text(), QStringLiteral("http://api.service.test"));
        // QLineEdit::setText moves the cursor to the end, here 23, so a redraw that wrote the same
        // text again would be caught by this check even though the text itself matches.
        QCOMPARE(url->cursorPosition(), 11);
        QVERIFY(url->hasFocus());
    }

    void importingLocksTheScreen() {
        QTcpServer silent; // takes the start request and never answers
        // Port 0 lets the system pick a free port, which the screen's address then takes from
        // serverPort().
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        CaxtorFixture db;
        db.addCompany();
        Screen screen(db.path(), QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        QTRY_COMPARE(screen.currentView(), QStringLiteral("previewPanel"));
        QPushButton *start = screen.button(QStringLiteral("startImportButton"));
        QPushButton *back = screen.button(QStringLiteral("backButton"));
        QCOMPARE(spokenName(start), QStringLiteral("Iniciar importacao"));

        // Queued before the click, so the answer is ready when the start asks for confirmation.
        screen.interaction.confirmAnswers.enqueue(true);
        start->click();
        QTRY_COMPARE(start->text(), QStringLiteral("Importando..."));
        // The spoken name has to follow the visible text; a fixed accessible name would keep
        // announcing the idle label.
        QCOMPARE(spokenName(start), QStringLiteral("Importando..."));
        QVERIFY(!start->isEnabled());
        QVERIFY(!back->isEnabled());
        QVERIFY(!screen.find<QToolButton>(QStringLiteral("titleBackButton"))->isEnabled());
        QVERIFY(screen.find(QStringLiteral("importWarningBox"))->isVisible());
        QCOMPARE(screen.find<QLabel>(QStringLiteral("importWarningText"))->text(),
                 QStringLiteral("Importacao em andamento. Nao feche o trasvik e nao desligue o "
                                "computador ate a conclusao da etapa atual."));
        // A disabled button ignores click(), so the close callback must not have run.
        back->click();
        QCOMPARE(screen.closes, 0);

        // The client goes away (the window closed): stage 1 fails and the screen unlocks.
        QTRY_VERIFY(silent.hasPendingConnections());
        // Destroying the client ends the pending request with an error. The state is still alive
        // to receive it, report it and unlock the page.
        screen.http.reset();
        QTRY_COMPARE(start->text(), QStringLiteral("Iniciar importacao"));
        QCOMPARE(spokenName(start), QStringLiteral("Iniciar importacao"));
        QVERIFY(start->isEnabled());
        QVERIFY(back->isEnabled());
        QVERIFY(!screen.find(QStringLiteral("importWarningBox"))->isVisible());
        // value(0) yields an empty string when nothing was notified, so a missing notification
        // fails the comparison instead of reading past the list.
        QCOMPARE(screen.interaction.notifications.value(0),
                 QStringLiteral("Requisicao cancelada: o programa esta sendo fechado."));
    }

    // With the window's own dialog, as a person picks a file.
    void pickedFileIsRead() {
        QTemporaryDir folder;
        // The configured file does not exist, so the first reading fails and the later Ready
        // status can come only from the picked file.
        const QString missing = folder.filePath(QStringLiteral("vorsk_db.db"));
        CaxtorFixture db;
        db.addCompany();
        HttpClient http;
        QWidget window;
        Toast toast(&window);
        WidgetInteraction interaction(window, toast);
        auto state = std::make_shared<CaxtorImportPageState>(
            interaction, http, TrasvikSession{"http://127.0.0.1:1", "token-1", "demo"},
            CaxtorImportSettings{missing, folder.path()});
        // The window is the page's parent and deletes it; the page shares the state, which
        // therefore outlives the local pointer until then.
        auto *page = new CaxtorImportPage(
            state, [] {}, &window);
        window.resize(1000, 760);
        window.show();
        state->loadInitialPreview();
        QTRY_COMPARE(state->previewStatus(), CaxtorImportPageState::PreviewStatus::Failed);

        // click() has to return while the dialog is still open, since the lines below fill it in
        // and accept it from outside.
        page->findChild<QPushButton *>(QStringLiteral("pickDatabaseButton"))->click();
        QFileDialog *dialog = nullptr;
        // The assignment sits inside the retried condition, so the search is repeated until the
        // dialog exists; the extra parentheses mark it as intended.
        QTRY_VERIFY((dialog = window.findChild<QFileDialog *>()));
        QCOMPARE(dialog->nameFilters(), QStringList({"Banco SQLite (*.db *.sqlite *.sqlite3)"}));
        // This line edit belongs to Qt's own file dialog. A native system dialog has no such
        // child, so the test relies on the non-native one.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(db.path());
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");

        QTRY_COMPARE(state->previewStatus(), CaxtorImportPageState::PreviewStatus::Ready);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("databasePathLabel"))->toolTip(),
                 QDir::toNativeSeparators(db.path()));
    }

    void leavingHidesTheState_data() {
        QTest::addColumn<QString>("control");
        // One control is a push button and the other a tool button, so the test looks them up
        // through their common base class.
        QTest::newRow("Voltar") << "backButton";
        QTest::newRow("title bar arrow") << "titleBackButton";
    }

    void leavingHidesTheState() {
        QFETCH(QString, control);
        CaxtorFixture db;
        db.addCompany();
        Screen screen(db.path());
        QTRY_COMPARE(screen.currentView(), QStringLiteral("previewPanel"));
        QCOMPARE(spokenName(screen.find(QStringLiteral("titleBackButton"))),
                 QStringLiteral("Voltar ao menu"));
        screen.find<QAbstractButton>(control)->click();
        // The callback must run exactly once for a click. The state is still readable afterwards
        // because Screen holds its own reference to it.
        QCOMPARE(screen.closes, 1);
        QVERIFY(!screen.state->isShown());
    }
};

// Widgets need a full QApplication, which this macro creates. The include below it is required
// because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(CaxtorImportPageTest)
#include "CaxtorImportPageTest.moc"
