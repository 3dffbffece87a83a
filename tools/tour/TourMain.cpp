// Renders the home screen in each of its modes (the update gate without a browser too, and the
// menu with the "IMPORTAR LUMBRO" notification), the point-of-sale import screen in its main
// states with its confirmation dialog and "Importacao interrompida", the back-office screen with
// its dialogs (files, companies, the start phrase, "Fase concluida"), the deployment
// administration screen with its two typed-confirmation dialogs, the NF-e import screen before
// and after a scan, an import and a finalize with its revert dialog, the spreadsheet screen with
// its rollback dialog and a notification, the progress dialog (the back-office staging too) and
// every shared component to PNG files, so anyone can look at the product without clicking
// through it. The import reports of a completed and an interrupted point-of-sale run and of a
// back-office batch are saved as PDF beside them, with their first pages as PNG (pdftoppm).
// Usage: trasvik-tour <output folder>   (QT_QPA_PLATFORM=offscreen works)

#include "RetaguardaFixture.h"
#include "SandboxServer.h"
#include "app/HomePage.h"
#include "app/HomeState.h"
#include "app/Toast.h"
#include "app/TrasvikBaseApp.h"
#include "app/WidgetInteraction.h"
#include "backoffice_import/RetaguardaCompanyDialog.h"
#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "backoffice_import/RetaguardaFilesDialogView.h"
#include "backoffice_import/RetaguardaImportPage.h"
#include "backoffice_import/RetaguardaImportPageState.h"
#include "backoffice_import/RetaguardaTestSupport.h"
#include "batches/RollbackPage.h"
#include "batches/RollbackPageState.h"
#include "components/Colours.h"
#include "components/CountTile.h"
#include "components/ErrorPanel.h"
#include "components/Header.h"
#include "components/Icons.h"
#include "components/ImportOption.h"
#include "components/InfoLine.h"
#include "components/LoadingPanel.h"
#include "components/NoticeBox.h"
#include "components/ProcessLogPanel.h"
#include "components/Section.h"
#include "core/ThreadExitSafety.h"
#include "fixtures/CaxtorFixture.h"
#include "nfe_import/NfeImportPage.h"
#include "nfe_import/NfeImportPageState.h"
#include "pos_import/CaxtorImportPage.h"
#include "pos_import/CaxtorImportPageState.h"
#include "pos_import/CaxtorImportPipeline.h"
#include "progress/ImportProgressDialog.h"
#include "progress/ProgressObservable.h"
#include "service/HttpClient.h"
#include "service/Login.h"
#include "spreadsheet_import/SpreadsheetImportPage.h"
#include "spreadsheet_import/SpreadsheetImportPageState.h"
#include "spreadsheet_import/SpreadsheetTemplate.h"
#include "support/AwaitTask.h"
#include "support/RecordingInteraction.h"
#include "support/ScriptedHttpServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Runs the event loop by hand until done() holds or 15 seconds have passed. It does not tell the
// two apart, so a caller that depends on the outcome has to check it again afterwards. The short
// sleep keeps the loop from spinning when no events are waiting.
void waitUntil(const std::function<bool()> &done) {
    QDeadlineTimer deadline(15000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

// Writes pictures of widgets and PDF pages into one folder, which is made if it is missing. Each
// path written goes to stdout and each failure to stderr; a failure does not stop the tour or
// change the program's exit code.
class Tour {
public:
    explicit Tour(QString folder)
        : m_folder(std::move(folder)) {
        QDir().mkpath(m_folder);
    }

    // Shows the widget and leaves it shown. The first round of events lets the layout settle
    // before the picture is grabbed. The name comes without ".png".
    void save(QWidget *widget, const QString &name) {
        widget->show();
        QCoreApplication::processEvents();
        // A notification is drawn where it stays, not halfway down its slide.
        waitUntil([widget] {
            // Only notifications below `widget` are found, so to have one in the picture the
            // window that owns it must be saved, not the page inside. Without any, none_of() holds
            // at once and there is no wait.
            const QList<Toast *> toasts = widget->findChildren<Toast *>();
            return std::none_of(toasts.begin(), toasts.end(),
                                [](const Toast *toast) { return toast->isSliding(); });
        });
        const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
        if (!widget->grab().save(path))
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
    }

    // The screen at the smallest window it must stay usable in, on a common laptop screen and
    // on a full HD screen, as name-1024x700, name-1366x768 and name-1920x1080; the widget gets
    // its size back afterwards.
    void saveAtSizes(QWidget *widget, const QString &name) {
        const QSize before = widget->size();
        for (const QSize size : {QSize(1024, 700), QSize(1366, 768), QSize(1920, 1080)}) {
            // The name carries the size asked for. resize() keeps to the widget's minimum size, so
            // a screen that cannot shrink that far gives a picture larger than its name says.
            widget->resize(size);
            save(widget, QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height()));
        }
        widget->resize(before);
    }

    // Adds no extension: callers that want a file of a given type put it in `name`.
    QString filePath(const QString &name) const { return QDir(m_folder).filePath(name); }

    // The first page of a PDF as name.png; skipped with a note when pdftoppm is not installed.
    void savePdfPage(const QString &pdf, const QString &name) {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (tool.isEmpty()) {
            std::fprintf(stderr, "pdftoppm not found (poppler-utils): %s not rendered\n",
                         qPrintable(name));
            return;
        }
        QProcess process;
        // Renders page 1 alone (-f 1 -l 1) at 90 dpi. With -singlefile the tool adds ".png" to the
        // given name and no page number, so the name is passed bare here and the extension is
        // added just for the message.
        process.start(tool,
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("90"),
                       QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                       QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, filePath(name)});
        // Waits up to a minute without running the event loop. A tool that could not be started
        // fails here too, as waitForFinished() then returns false.
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            std::fprintf(stderr, "could not render %s\n", qPrintable(pdf));
        else
            std::printf("%s\n", qPrintable(filePath(name + QStringLiteral(".png"))));
    }

private:
    QString m_folder;
};

// The dialog the window opened, saved and closed.
void saveOpenDialog(Tour &tour, QWidget &window, const QString &name) {
    QDialog *dialog = nullptr;
    // findChild() returns the first dialog it meets below the window, so an earlier one must be
    // gone by now; the last lines of this function see to that for the next call.
    waitUntil([&] { return (dialog = window.findChild<QDialog *>()) != nullptr; });
    // The wait ran out without a dialog: this picture is skipped and the tour goes on.
    if (!dialog)
        return;
    tour.save(dialog, name);
    dialog->reject(); // deletes itself later
    QCoreApplication::processEvents();
    // processEvents() does not carry out deleteLater() here, so the deferred deletions are sent by
    // hand. Otherwise the closed dialog would still be a child of the window, and the next search
    // would find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A dialog as the window shows it (through the widgets that answer the screens), saved and
// closed; `open` asks for it.
void saveDialog(Tour &tour, const QString &name, const std::function<void(Interaction &)> &open) {
    // The window, the notification and the interaction live until the dialog has been saved and
    // closed, because the coroutine that `open` starts still refers to them while it waits for an
    // answer.
    QWidget window;
    window.resize(1040, 720);
    Toast toast(&window);
    WidgetInteraction widgets(window, toast);
    window.show();
    open(widgets);
    saveOpenDialog(tour, window, name);
}

// The dialog is taken by value: a coroutine keeps such parameters in its own frame, so the data
// lasts through the wait even when the caller's copy is gone. The interaction is a reference and
// has to outlive the wait. The answer is dropped.
QCoro::Task<> askPhrase(Interaction &interaction, PhraseDialog dialog) {
    co_await interaction.confirmPhrase(std::move(dialog));
}

// Takes the message by value for the same reason as askPhrase().
QCoro::Task<> tellMessage(Interaction &interaction, RecordingInteraction::Message message) {
    co_await interaction.showMessage(message.title, message.text);
}

void saveMessages(Tour &tour, const QString &name, const RecordingInteraction &interaction) {
    if (interaction.messages.isEmpty())
        return;
    // Only the last recorded message is pictured, so a caller has to come here right after the
    // step whose message it wants.
    const RecordingInteraction::Message message = interaction.messages.last();
    // Replays the recorded text in a real dialog; the run itself was answered by the recording
    // interaction, without any window.
    saveDialog(tour, name, [&](Interaction &widgets) { tellMessage(widgets, message); });
}

struct Stand {
    QTemporaryDir data;
    std::unique_ptr<SandboxServer> server;
    QString url;

    explicit Stand(int manifestBuild) {
        SandboxOptions options;
        options.dataDir = data.path().toStdString();
        // Port 0 leaves the choice to the system, which is why the address is read only after
        // start(). Two stands can then run at once, as homeScreens() needs.
        options.port = 0;
        options.manifestVersion = "0.3.0";
        options.manifestBuild = manifestBuild;
        options.manifestDownloadUrl = "https://updates.example.com/trasvik-0.3.0.exe";
        options.manifestNotes = "Correcoes na importacao de vendas.";
        server = std::make_unique<SandboxServer>(options);
        server->start();
        url = QString::fromStdString(server->baseUrl());
    }
};

void homeScreens(Tour &tour) {
    RecordingInteraction interaction; // answers nothing: the tour only looks
    HttpClient http;
    // Takes one picture of a new home screen: the update check is started, `act` runs when the
    // check is over, and the picture is taken once `ready` holds or the wait runs out. Each call
    // has its own state, so nothing carries over between pictures but the shared interaction and
    // client.
    auto render = [&](const QString &serviceUrl, const QString &updateHost, const QString &name,
                      const std::function<bool(HomeState &)> &ready,
                      const std::function<void(HomeState &)> &act = {}) {
        auto state = std::make_shared<HomeState>(interaction, http,
                                                 HomeState::Settings{serviceUrl, updateHost});
        HomePage page(
            state, [](MenuEntry) {}, [] {});
        page.resize(1000, 680);
        state->checkForUpdate();
        if (act) {
            // `act` works on the mode that the check led to, so it must not run while the check is
            // still under way.
            waitUntil([&] { return !state->checkingUpdate(); });
            act(*state);
        }
        waitUntil([&] { return ready(*state); });
        tour.save(&page, name);
    };

    // The two stands differ in their build alone: 10 leads on to the login, 11 to the mandatory
    // update.
    Stand current(10);
    Stand newer(11);
    // `ready` holds at once, so the picture shows the check still running.
    render(current.url, current.url, QStringLiteral("01-update-gate-checking"),
           [](HomeState &) { return true; });
    // Normally nothing listens on port 1 of the loopback address, so the check fails quickly and
    // without a real network.
    render(current.url, QStringLiteral("http://127.0.0.1:1"),
           QStringLiteral("02-update-gate-failed"),
           [](HomeState &s) { return !s.checkingUpdate(); });
    render(newer.url, newer.url, QStringLiteral("03-update-gate-mandatory"),
           [](HomeState &s) { return !s.checkingUpdate(); });
    render(
        newer.url, newer.url, QStringLiteral("03-update-gate-no-browser"),
        [](HomeState &s) { return !s.unopenedDownload().isEmpty(); },
        [&interaction](HomeState &s) {
            // Has the interaction report that no browser opened, which leaves the download address
            // on the screen for the user. The wait above looks for that address.
            interaction.browserOpens = false;
            s.openDownload();
        });
    // The interaction is shared with the pictures that follow, so it gets its browser back.
    interaction.browserOpens = true;
    render(current.url, current.url, QStringLiteral("04-login-gate"),
           [](HomeState &s) { return s.mode() == HomeState::Mode::LoginGate; });
    render(
        current.url, current.url, QStringLiteral("05-import-menu"),
        [](HomeState &s) { return s.mode() == HomeState::Mode::ImportMenu; },
        [](HomeState &s) {
            s.setIdentifierField(QStringLiteral("demo"));
            // Taken from the options' default, the same value that the stand was started with, so
            // the login holds if that default changes.
            s.setPasswordField(QString::fromStdString(SandboxOptions{}.demoPassword));
            s.login();
        });

    // "IMPORTAR LUMBRO" has no screen yet: the menu with its notification, in the window.
    QWidget window;
    // The page fills the window, but the notification is a child of the window itself. That is why
    // the window is saved below and not the page.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    Toast toast(&window);
    WidgetInteraction widgets(window, toast);
    auto state =
        std::make_shared<HomeState>(widgets, http, HomeState::Settings{current.url, current.url});
    layout->addWidget(new HomePage(
        state, [](MenuEntry) {}, [] {}));
    state->checkForUpdate();
    // The login fields belong to the login gate, which comes only after the update check has let
    // the program through.
    waitUntil([&] { return state->mode() == HomeState::Mode::LoginGate; });
    state->setIdentifierField(QStringLiteral("demo"));
    state->setPasswordField(QString::fromStdString(SandboxOptions{}.demoPassword));
    state->login();
    waitUntil([&] { return state->mode() == HomeState::Mode::ImportMenu; });
    // Opens the notification; save() then waits for its slide to end before each picture.
    state->showPendingMessage();
    tour.saveAtSizes(&window, QStringLiteral("05-import-menu-lumbro-notification"));
}

// A small database that reads like a customer's: a company and a few rows in every counted
// table.
void fillDemoDatabase(const CaxtorFixture &db) {
    // In each block n counts from 1 to its bound, so the bound is the number of rows: `i < 1250`
    // gives products 1 to 1250. Photos take products 1 to 320, which exist. Many rows carry just
    // an id, enough to be counted; reports() fills in more where a report has to read them.
    db.exec(R"sql(
        INSERT INTO cidade VALUES (3106200, 'Belo Horizonte', 'MG');
        INSERT INTO dados_empresa VALUES (1, 'Mercado Bom Preco Comercio de Alimentos Ltda',
            'Mercado Bom Preco', '12.345.678/0001-90', '0623456780012', '(31) 3333-4444',
            'contato@bompreco.example', 'Avenida Amazonas', '1500', 'Loja 2', 'Centro',
            '30180-001', 3106200, NULL);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1250)
        INSERT INTO produto (id_produto, descricao) SELECT i, 'Produto ' || i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 320)
        INSERT INTO prod_foto (id_prod_foto, id_produto) SELECT i, i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 842)
        INSERT INTO cliente (id_cliente, nome) SELECT i, 'Cliente ' || i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 37)
        INSERT INTO fornecedor (id_fornecedor, razao_social) SELECT i, 'Fornecedor ' || i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 415)
        INSERT INTO entrada (id_entrada) SELECT i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 18430)
        INSERT INTO venda (id_venda) SELECT i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 61207)
        INSERT INTO venda_item (id_venda_item) SELECT i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9876)
        INSERT INTO nota_fiscal (id_nota_fiscal) SELECT i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 388)
        INSERT INTO nota_fiscal_compra (id_nota_fiscal_compra) SELECT i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 702)
        INSERT INTO fechamento_caixa (data_hora_deletado) SELECT NULL FROM n;
    )sql");
}

void caxtorScreens(Tour &tour) {
    CaxtorFixture db;
    fillDemoDatabase(db);
    QTcpServer silent; // the service takes the start request and never answers
    // The system completes connections to a listening port by itself, so the client can connect
    // and send although nothing here ever reads or answers.
    silent.listen(QHostAddress::LocalHost, 0);
    // Built by hand, with no login, because this service would not answer one.
    const TrasvikSession session{QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()),
                                 QStringLiteral("demo-token"), QStringLiteral("demo")};
    const QString missing = QStringLiteral("IMPORTACOES/CAXTOR/nao_existe.db");

    RecordingInteraction interaction;
    // Held by pointer so that it can be destroyed in the middle of a request, which is how the
    // import below is brought to an end.
    auto http = std::make_unique<HttpClient>();
    // Makes a state and its page for one picture, bound to the client that exists at the time of
    // the call. Reading the database is left to the caller, so the picture of the loading state
    // can be taken before it starts.
    auto open = [&](const QString &path) {
        auto state = std::make_shared<CaxtorImportPageState>(
            interaction, *http, session, CaxtorImportSettings{path, QFileInfo(path).path()});
        auto page = std::make_unique<CaxtorImportPage>(state, [] {});
        page->resize(1040, 900);
        return std::make_pair(state, std::move(page));
    };
    using Status = CaxtorImportPageState::PreviewStatus;

    {
        auto [state, page] = open(db.path()); // not started: the reading is under way
        tour.save(page.get(), QStringLiteral("20-caxtor-loading"));
    }
    {
        // The path names no database, so the reading ends in the failed state.
        auto [state, page] = open(missing);
        state->loadInitialPreview();
        waitUntil([&] { return state->previewStatus() == Status::Failed; });
        tour.save(page.get(), QStringLiteral("21-caxtor-failed"));
    }
    {
        auto [state, page] = open(db.path());
        state->loadInitialPreview();
        waitUntil([&] { return state->previewStatus() == Status::Ready; });
        tour.save(page.get(), QStringLiteral("22-caxtor-ready"));
        tour.saveAtSizes(page.get(), QStringLiteral("22-caxtor-ready"));

        state->setImportProfile(ImportProfile::withoutMovements);
        tour.save(page.get(), QStringLiteral("23-caxtor-ready-without-movements"));
        // Puts the full profile back, so the import below runs with movements and not with the
        // choice made for the last picture.
        state->setImportProfile(ImportProfile::withMovements);

        // The recording interaction takes its answers from queues, so each one must be there
        // before the call that asks for it.
        interaction.confirmAnswers.enqueue(true);
        state->confirmStartImport();
        waitUntil([&] { return state->importing(); });
        tour.save(page.get(), QStringLiteral("24-caxtor-importing"));
        // Once the start request is on the wire (after the hash), destroying the client ends it
        // with a failure and the screen unlocks; before that the import would still use it.
        waitUntil([&] { return silent.hasPendingConnections(); });
        http.reset();
        waitUntil([&] { return !state->importing(); });
    }
    {
        // The confirmation dialog as the window shows it.
        CaxtorFixture plain;
        fillDemoDatabase(plain);
        // The first client was destroyed above to end the import; the dialog's screen needs one of
        // its own.
        http = std::make_unique<HttpClient>();
        QWidget window;
        window.resize(1040, 720);
        Toast toast(&window);
        WidgetInteraction widgets(window, toast);
        auto state = std::make_shared<CaxtorImportPageState>(
            widgets, *http, session, CaxtorImportSettings{plain.path(), plain.folder()});
        // The page is a local object with the window as its parent. Being declared later it is
        // destroyed first and leaves the window's children, so the window does not try to delete
        // it.
        CaxtorImportPage page(
            state, [] {}, &window);
        window.show();
        state->loadInitialPreview();
        waitUntil([&] { return state->previewStatus() == Status::Ready; });
        // No answer is queued here: this state asks through the real widgets, so the call leaves a
        // dialog open for the picture.
        state->confirmStartImport();
        QDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = window.findChild<QDialog *>()) != nullptr; });
        if (dialog) {
            tour.save(dialog, QStringLiteral("25-caxtor-confirmation"));
            // Rejecting cancels the start, so no import runs against the silent service.
            dialog->reject();
        }
        QCoreApplication::processEvents();
    }
}

// The stand-in on a free port, logged in as its demo user.
struct ReportStand {
    // As in Stand, the folder comes before the server so that it is removed only after the server
    // is gone.
    QTemporaryDir data;
    std::unique_ptr<SandboxServer> server;
    TrasvikSession session;

    explicit ReportStand(std::map<std::string, std::string> failEndpoints = {}) {
        SandboxOptions options;
        options.dataDir = data.path().toStdString();
        options.port = 0;
        // Maps an endpoint to the message it fails with: {"caxtor/sales", "Venda recusada pelo
        // servico."} breaks a run at the sales. An empty map lets the run complete.
        options.failEndpoints = std::move(failEndpoints);
        server = std::make_unique<SandboxServer>(options);
        server->start();
        // Used for the login alone; the session it yields is kept in the member, and each report
        // makes its own client.
        HttpClient http;
        session =
            test_support::awaitTask(requestLogin(http, QString::fromStdString(server->baseUrl()),
                                                 QString::fromStdString(options.demoUser),
                                                 QString::fromStdString(options.demoPassword)));
    }
};

// A point-of-sale run to its end, the screen offering "Salvar relatorio", and the report saved.
void caxtorReport(Tour &tour, const CaxtorFixture &db, std::map<std::string, std::string> fail,
                  const QString &screenName, const QString &reportName,
                  const QString &messageName = {}) {
    // Each report gets a stand of its own, so a second run over the same database meets a service
    // with no earlier batch.
    ReportStand stand(std::move(fail));
    RecordingInteraction interaction;
    HttpClient http;
    auto state = std::make_shared<CaxtorImportPageState>(
        interaction, http, stand.session, CaxtorImportSettings{db.path(), db.folder()});
    CaxtorImportPage page(state, [] {});
    page.resize(1040, 900);
    // The preview has to be complete before the import starts. awaitTask() runs the event loop
    // until the task ends, so the steps here follow one another as if they were blocking.
    test_support::awaitTask(state->loadInitialPreview());
    test_support::awaitTask(runFullImport(state));
    // An empty name leaves the picture out. The interrupted run uses this: it wants just the
    // message and the report.
    if (!screenName.isEmpty())
        tour.save(&page, screenName);
    if (!messageName.isEmpty())
        saveMessages(tour, messageName, interaction);
    const QString pdf = tour.filePath(reportName + QStringLiteral(".pdf"));
    // Queued before saveReport(), which asks for the file to write. The PDF must be written before
    // its first page can be rendered.
    interaction.saveAnswers.enqueue(pdf);
    test_support::awaitTask(state->saveReport());
    tour.savePdfPage(pdf, reportName);
}

// The demo back-office folder, with its files named as the program probes for them.
void writeDemoFolder(const QString &path) {
    retaguarda_fixture::writeFolder(path.toStdString(), retaguarda_fixture::lowerCaseTableNames());
}

// The back-office screen before a folder, with the service's reading of the demo folder, and
// its two dialogs: the files of the base and the companies to confirm.
void retaguardaScreens(Tour &tour) {
    ReportStand stand;
    QTemporaryDir folder;
    writeDemoFolder(folder.path());
    RecordingInteraction interaction;
    HttpClient http;
    RetaguardaImportSettings settings;
    // Without a default folder the screen opens empty, as the first picture needs, whatever the
    // machine has in the usual place.
    settings.defaultFolder.clear();
    auto state =
        std::make_shared<RetaguardaImportPageState>(interaction, http, stand.session, settings);
    RetaguardaImportPage page(state, [] {});
    page.resize(1040, 720);
    tour.save(&page, QStringLiteral("35-retaguarda-no-folder"));

    // Stands in for the user's choice in the folder dialog that pickDirectory() opens.
    interaction.folderAnswers.enqueue(folder.path());
    test_support::awaitTask(state->pickDirectory());
    tour.save(&page, QStringLiteral("36-retaguarda-reading"));
    tour.saveAtSizes(&page, QStringLiteral("36-retaguarda-reading"));

    test_support::awaitTask(state->showFilesDialog());
    // The interaction records what the files dialog would show instead of opening it. The view is
    // then built here from that record, and the check covers the case where no dialog was asked
    // for.
    if (!interaction.filesDialogs.isEmpty()) {
        RetaguardaFilesDialogView files(interaction.filesDialogs.last());
        tour.save(&files, QStringLiteral("37-retaguarda-files-dialog"));
    }

    // The company dialog as the start shows it, then cancelled.
    interaction.companyScripts.enqueue(
        [&tour](std::shared_ptr<RetaguardaCompanyDialogModel> model) -> QCoro::Task<bool> {
            RetaguardaCompanyDialog dialog(model);
            tour.save(&dialog, QStringLiteral("38-retaguarda-company-dialog"));
            // False is the answer of a cancelled dialog, so confirmStartImport() ends here and no
            // batch is started on the stand.
            co_return false;
        });
    // Runs the queued script when it comes to the companies, so the script has to be queued first.
    test_support::awaitTask(state->confirmStartImport());
}

// A back-office batch of the demo folder to "Fase concluida", and its report.
void retaguardaReport(Tour &tour) {
    ReportStand stand;
    QTemporaryDir folder;
    writeDemoFolder(folder.path());

    RecordingInteraction interaction;
    HttpClient http;
    RetaguardaImportSettings settings;
    settings.defaultFolder.clear();
    // A short interval between status requests, so the tour does not spend its time waiting
    // between polls.
    settings.pollInterval = std::chrono::milliseconds(20);
    auto state =
        std::make_shared<RetaguardaImportPageState>(interaction, http, stand.session, settings);
    RetaguardaImportPage page(state, [] {});
    page.resize(1040, 900);
    interaction.folderAnswers.enqueue(folder.path());
    test_support::awaitTask(state->pickDirectory());
    // The start asks twice: the companies are settled by this script and the phrase is taken from
    // the queue below. Both must be queued before confirmStartImport().
    interaction.companyScripts.enqueue(resolveDemoCompanies);
    interaction.typedPhrases.enqueue(QStringLiteral("NYCNLOUF FPWTXQDJEL"));
    test_support::awaitTask(state->confirmStartImport());
    tour.save(&page, QStringLiteral("40-retaguarda-report-offered"));
    // The phrase dialog was answered during the run without being shown. It is rebuilt here from
    // its record, so picture 39 is written after picture 40.
    if (!interaction.phraseDialogs.isEmpty()) {
        const PhraseDialog start = interaction.phraseDialogs.last();
        saveDialog(tour, QStringLiteral("39-retaguarda-start-phrase-dialog"),
                   [&](Interaction &widgets) { askPhrase(widgets, start); });
    }
    // Comes before saveReport(), so that the last recorded message is still one from the run.
    saveMessages(tour, QStringLiteral("42-retaguarda-phase-done-dialog"), interaction);
    const QString pdf = tour.filePath(QStringLiteral("41-retaguarda-report.pdf"));
    interaction.saveAnswers.enqueue(pdf);
    test_support::awaitTask(state->saveReport());
    tour.savePdfPage(pdf, QStringLiteral("41-retaguarda-report"));
}

void reports(Tour &tour) {
    CaxtorFixture db;
    // Gives the 37 suppliers, 415 entries and 1250 products that the statements below refer to.
    // Their remainders keep every id in range: 1 + id % 37 runs from 1 to 37, so entry 37 gets
    // supplier 1 and entry 415 gets supplier 9. Item 900 goes to entry 1 + 900 % 415 = 71.
    fillDemoDatabase(db);
    // Movements that the reader takes, so the report's chart has more than registrations.
    db.exec(R"sql(
        UPDATE venda SET data_hora_finalizada = '2024-03-01 10:00:00' WHERE id_venda <= 2600;
        UPDATE entrada SET id_fornecedor = 1 + id_entrada % 37, data_hora = '2024-02-01';
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900)
        INSERT INTO entrada_item (id_entrada_item, id_entrada, id_produto, quantidade)
            SELECT i, 1 + i % 415, 1 + i % 1250, 2 FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 140)
        INSERT INTO prod_ajuste_estoque (id_prod_ajuste_estoque, id_produto, data_hora_criado,
            qtd_ajuste) SELECT i, i, '2024-02-10', -1 FROM n;
        UPDATE prod_foto SET foto = x'89504E470D0A1A0A', principal = 1 WHERE id_prod_foto <= 180;
    )sql");
    caxtorReport(tour, db, {}, QStringLiteral("26-caxtor-report-offered"),
                 QStringLiteral("27-caxtor-report"));
    // The same database again, with a service that refuses the sales. The run breaks off there,
    // which gives the report of an interrupted import and the dialog that tells of it.
    caxtorReport(tour, db, {{"caxtor/sales", "Venda recusada pelo servico."}}, {},
                 QStringLiteral("28-caxtor-report-interrupted"),
                 QStringLiteral("29-caxtor-import-interrupted-dialog"));
    retaguardaReport(tour);
}

void batchScreens(Tour &tour) {
    using test_support::ScriptedHttpServer;
    using Answer = ScriptedHttpServer::Answer;
    using ListStatus = RollbackPageState::ListStatus;
    // Three rows that differ where the list has to cope: a completed batch, one rolled back with a
    // very long company name, and one without any company name whose session is already finalized.
    const QByteArray list = R"({"ok":true,"items":[
        {"id":31,"company_id":12,"source_type":"caxtor","company_name":"Mercado Exemplo",
         "company_document":"12345678000190","status":"completed","import_session_status":
         "implantacao","created_at":"2024-05-02 14:31:08"},
        {"id":30,"company_id":11,"source_type":"planilha","company_name":
         "Distribuidora de Bebidas e Conveniencia Sul Fluminense Comercio Atacadista e Varejista",
         "company_document":"98765432000110","status":"rolled_back","rollback_status":"completed",
         "import_session_status":"implantacao","created_at":"2024-05-02 09:12:44"},
        {"id":27,"company_id":9,"source_type":"contador_nfe","company_document":"11222333000181",
         "status":"completed","import_session_status":"finalizada",
         "created_at":"2024-04-28 17:05:00"}]})";
    ScriptedHttpServer server;
    // The scripted server checks no token, so a made-up session is enough.
    const TrasvikSession session{server.origin(), QStringLiteral("demo-token"),
                                 QStringLiteral("Demonstracao")};
    RecordingInteraction interaction;
    HttpClient http;
    auto open = [&] {
        auto state = std::make_shared<RollbackPageState>(interaction, http, session);
        auto page = std::make_unique<RollbackPage>(state, [] {});
        page->resize(1040, 620);
        return std::make_pair(state, std::move(page));
    };
    const std::vector<std::tuple<int, QByteArray, QString>> lists = {
        {200, list, QStringLiteral("30-batches-list")},
        {200, R"({"ok":true,"items":[]})", QStringLiteral("31-batches-empty")},
        {500, R"({"ok":false})", QStringLiteral("32-batches-failed")}};
    for (const auto &[status, body, name] : lists) {
        // One answer for the one request that the reload sends. It is queued first, since a
        // request that finds the queue empty gets a 500 and would look like the failed list.
        server.enqueue(Answer::json(status, body));
        auto [state, page] = open();
        state->reloadBatches();
        // Loading ends both in a list and in a failure, so the same wait serves all three
        // pictures.
        waitUntil([&] { return state->listStatus() != ListStatus::Loading; });
        tour.save(page.get(), name);
        if (name == QStringLiteral("30-batches-list"))
            tour.saveAtSizes(page.get(), name);
    }

    // The two typed-confirmation dialogs as the window shows them.
    QWidget window;
    window.resize(1040, 720);
    Toast toast(&window);
    WidgetInteraction widgets(window, toast);
    auto state = std::make_shared<RollbackPageState>(widgets, http, session);
    RollbackPage page(
        state, [] {}, &window);
    window.show();
    // The earlier answers were used up by the loop above, so this screen needs its own copy of the
    // list.
    server.enqueue(Answer::json(200, list));
    state->reloadBatches();
    waitUntil([&] { return state->listStatus() != ListStatus::Loading; });
    auto dialogShown = [&](const QString &name) { saveOpenDialog(tour, window, name); };
    // Without a list there is no batch to confirm, and the two dialogs are left out.
    if (state->batches().isEmpty())
        return;
    // A copy, so it stays as it is even if the state's list changes while the dialogs are open.
    const ImportBatch batch = state->batches().first();
    state->confirmCompanyFinalize(batch);
    // Closes and deletes this dialog before the next one is asked for; otherwise the second
    // picture could show the first dialog again.
    dialogShown(QStringLiteral("33-batches-finalize-dialog"));
    // The cleanup takes an answer from the service before its dialog can be shown: the phrase to
    // type and the counts of what would go. The finalize dialog above is opened with no answer
    // queued.
    server.enqueue(Answer::json(200, R"({"ok":true,"confirmation":"LIMPAR EMPRESA 12 )"
                                     R"(12345678000190","counts":{"sales":1500,"sale_items":)"
                                     R"(4210,"sale_payments":1620,"products":312}})"));
    state->confirmCompanyCleanup(batch);
    dialogShown(QStringLiteral("34-batches-cleanup-dialog"));
}

void nfeScreens(Tour &tour) {
    Stand stand(10);
    SandboxStore &store = stand.server->store();
    const auto &options = stand.server->options();
    // The session is made straight from the store, with no login request over HTTP. Should the
    // demo user be refused, the function leaves without any picture.
    const auto user = store.checkCredentials(options.demoUser, options.demoPassword);
    if (!user)
        return;
    const TrasvikSession session{stand.url, QString::fromStdString(store.issueToken(*user)),
                                 QStringLiteral("Demonstracao")};
    HttpClient http;
    QWidget window;
    window.resize(1040, 900);
    Toast toast(&window);
    WidgetInteraction widgets(window, toast);
    auto state = std::make_shared<NfeImportPageState>(widgets, http, session);
    NfeImportPage page(
        state, [] {}, &window);
    // The page has no layout around it, so its size is set by hand to that of the window.
    page.resize(1040, 900);
    window.show();
    tour.save(&page, QStringLiteral("50-nfe-open"));

    state->setCompanyDocument(QStringLiteral("19.816.041/0001-88"));
    // Setting the state does not rely on the field following it: the text is copied into the field
    // as well, so that the picture shows the document.
    page.findChild<QLineEdit *>(QStringLiteral("companyDocumentEdit"))
        ->setText(state->companyDocument());
    state->scanSource();
    // The wait means something only if the state is already busy when scanSource() returns. The
    // same holds for the import and the finalize below, which build on one another and so must
    // each be over before the next starts.
    waitUntil([&] { return !state->busy(); });
    tour.save(&page, QStringLiteral("51-nfe-scanned"));
    tour.saveAtSizes(&page, QStringLiteral("51-nfe-scanned"));
    state->import();
    waitUntil([&] { return !state->busy(); });
    tour.save(&page, QStringLiteral("52-nfe-imported"));
    state->finalize(); // no dialog: the phrase goes as it is
    waitUntil([&] { return !state->busy(); });
    tour.saveAtSizes(&page, QStringLiteral("54-nfe-finalized"));

    // Run last, on the batch that was just imported and finalized. The dialog is pictured and
    // rejected, so nothing is reverted. It is number 53 although picture 54 comes before it.
    state->rollback();
    QDialog *dialog = nullptr;
    waitUntil([&] { return (dialog = window.findChild<QDialog *>()) != nullptr; });
    if (dialog) {
        tour.save(dialog, QStringLiteral("53-nfe-rollback-phrase"));
        dialog->reject();
    }
    QCoreApplication::processEvents();
}

// The spreadsheet screen against the stand-in: empty, validated with errors and warnings,
// busy, after an import, and its rollback dialog.
void spreadsheetScreens(Tour &tour) {
    Stand stand(10);
    HttpClient http;
    TrasvikSession session;
    const SandboxOptions defaults;
    // A coroutine lambda that writes into the local `session` through its captures. It is kept in
    // a variable because the coroutine goes on using the lambda's captures after its first wait.
    auto login = [&]() -> QCoro::Task<> {
        session = co_await requestLogin(http, stand.url, QString::fromStdString(defaults.demoUser),
                                        QString::fromStdString(defaults.demoPassword));
    };
    login(); // the lambda outlives the wait below
    // The token is filled only by the finished login, so it serves as the sign that the session
    // can be copied into the state below.
    waitUntil([&] { return !session.token.isEmpty(); });

    QWidget window;
    window.resize(1040, 1180);
    Toast toast(&window);
    WidgetInteraction widgets(window, toast);
    auto state = std::make_shared<SpreadsheetImportPageState>(widgets, http, session);
    SpreadsheetImportPage page(
        state, [] {}, &window);
    page.resize(window.size());
    window.show();
    tour.save(&window, QStringLiteral("60-spreadsheet-empty"));

    const QStringList keys{"codigo", "descricao", "preco_venda", "categoria", "subcategoria"};
    // The second row carries the faults for the first validation: an empty description and a price
    // that is no number. The others are well formed.
    std::vector<QStringList> records{{"1001", "PRODUTO EXEMPLO", "19,90", "GERAL", "DIVERSOS"},
                                     {"1002", "", "abc", "BEBIDAS", ""},
                                     {"1003", "AGUA", "2,50", "BEBIDAS", "SEM GAS"}};
    // The rows are built here and handed over as if they had been read from the path, so no
    // spreadsheet file is needed.
    state->takeReading(
        QStringLiteral("C:/Planilhas/produtos.xlsx"),
        std::make_shared<const SpreadsheetRows>(SpreadsheetRows::fromRecords(keys, records)));
    state->setCompanyDocument(QStringLiteral("12.345.678/0001-90"));
    state->validate();
    waitUntil([&] { return !state->busy(); });
    tour.save(&window, QStringLiteral("61-spreadsheet-validated-with-errors"));
    tour.saveAtSizes(&page, QStringLiteral("61-spreadsheet-validated-with-errors"));

    // Mends the faulty row and hands the rows over again, so that the next validation can pass and
    // the import can follow.
    records[1] = {"1002", "SUCO", "6,00", "BEBIDAS", ""};
    state->takeReading(
        QStringLiteral("C:/Planilhas/produtos.xlsx"),
        std::make_shared<const SpreadsheetRows>(SpreadsheetRows::fromRecords(keys, records)));
    state->validate();
    // Taken before the wait, to show the screen while the validation is under way.
    tour.save(&window, QStringLiteral("62-spreadsheet-validating"));
    waitUntil([&] { return !state->busy(); });
    // The acceptance is given after the validation and before the import, in the order in which a
    // user would go through the screen.
    state->setAccepted(true);
    state->importRows();
    waitUntil([&] { return !state->busy(); });
    tour.save(&window, QStringLiteral("63-spreadsheet-imported"));

    state->rollback();
    QDialog *dialog = nullptr;
    waitUntil([&] { return (dialog = window.findChild<QDialog *>()) != nullptr; });
    if (dialog) {
        tour.save(dialog, QStringLiteral("64-spreadsheet-rollback-dialog"));
        dialog->reject();
    }
    QCoreApplication::processEvents();
    // Deletes the closed dialog now, so that it is no longer a child of the window when the
    // notification is pictured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The template's own sample left among the rows: "Validar" says so in a notification.
    const SpreadsheetTemplate sample = SpreadsheetTemplate::of(SpreadsheetType::products);
    // A second row made from the sample, with its own code, description and price in columns 0, 2
    // and 4. The sample row goes in unchanged beside it, and that row is what the notification is
    // about.
    QStringList own = sample.samples;
    own[0] = QStringLiteral("1003");
    own[2] = QStringLiteral("AGUA MINERAL 500ML");
    own[4] = QStringLiteral("2,50");
    state->takeReading(QStringLiteral("C:/Planilhas/modelo_importacao_produtos.xlsx"),
                       std::make_shared<const SpreadsheetRows>(
                           SpreadsheetRows::fromRecords(sample.headers, {sample.samples, own})));
    state->validate();
    waitUntil([&] { return !state->busy(); });
    // Until now the page kept a size set by hand. The layout makes it follow the window, which is
    // what saveAtSizes() resizes here, because the notification belongs to the window.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&page);
    tour.saveAtSizes(&window, QStringLiteral("65-spreadsheet-template-sample-notification"));
    layout->removeWidget(&page);
}

void progressDialogs(Tour &tour) {
    const QDateTime started = QDateTime::currentDateTime();
    // Pictures one state of the progress dialog. The observable holds a single value that never
    // changes, so no import has to run behind it.
    auto show = [&](ImportProgress progress, const QString &name) {
        auto observable = std::make_shared<ProgressObservable>(
            std::make_shared<const ImportProgress>(std::move(progress)));
        ImportProgressDialog dialog(observable);
        // Opened at `started`, drawn 1 h 02 min 03 s later.
        dialog.setClock([started, calls = 0]() mutable {
            // The first reading gives the opening time and each later one the same moment, 3600 +
            // 120 + 3 = 3723 seconds on. The elapsed time in the picture is therefore the same in
            // every run of the tour.
            return calls++ == 0 ? started : started.addSecs(3723);
        });
        tour.save(&dialog, name);
        dialog.finish();
    };
    show({5, 10, QStringLiteral("Produtos"), QStringLiteral("Enviando produtos"), 450, 1200, false},
         QStringLiteral("06-progress-records"));
    // Both counts are left out here, while the other three calls give them.
    show({3, 10, QStringLiteral("Clientes e fornecedores"), QStringLiteral("Lendo a base"),
          std::nullopt, std::nullopt, false},
         QStringLiteral("07-progress-indeterminate"));
    show({10, 10, QStringLiteral("Fotos de produto"), QStringLiteral("Fechando o lote"), 30, 30,
          true},
         QStringLiteral("08-progress-finishing"));
    show({3, 6, QStringLiteral("Carregando Produtos"),
          QStringLiteral("Produtos: 1200 de 5000 no staging"), 1200, 5000, false},
         QStringLiteral("09-progress-back-office-staging"));
}

void components(Tour &tour) {
    // Puts one component on a canvas of fixed width, with a margin around it, and lets the height
    // follow from the content. The layout makes the canvas the component's parent, so what is
    // created with `new` below is deleted with the canvas after its picture.
    auto onCanvas = [&](QWidget *component, const QString &name, int width = 520) {
        QWidget canvas;
        auto *layout = new QVBoxLayout(&canvas);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(component);
        canvas.setFixedWidth(width);
        canvas.adjustSize();
        tour.save(&canvas, name);
    };
    onCanvas(new Header, QStringLiteral("10-header"));
    onCanvas(new ImportOption(icons::icon(IconKind::Storefront, colours::programGreen),
                              QStringLiteral("IMPORTAR CAXTOR"),
                              QStringLiteral("Base SQLite do CAXTOR"), [] {}),
             QStringLiteral("11-import-option"), 280);
    auto *lines = new QWidget;
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->addWidget(
        new InfoLine(QStringLiteral("Razao social"), QStringLiteral("Mercado Exemplo Ltda")));
    // An empty value, to show how the line looks when the company has none.
    linesLayout->addWidget(new InfoLine(QStringLiteral("Inscricao estadual"), QString()));
    onCanvas(new Section(QStringLiteral("Empresa localizada"), lines),
             QStringLiteral("12-section-infoline"));
    auto *tiles = new QWidget;
    auto *tilesLayout = new QHBoxLayout(tiles);
    // A seven-digit count beside a two-digit one shows how the tiles cope with both widths.
    tilesLayout->addWidget(new CountTile(QStringLiteral("Produtos"), 1000000));
    tilesLayout->addWidget(new CountTile(QStringLiteral("Clientes"), 42));
    // Takes up the spare width, so the tiles keep their own size at the left instead of being
    // stretched.
    tilesLayout->addStretch();
    onCanvas(tiles, QStringLiteral("13-count-tiles"));
    onCanvas(new NoticeBox(colours::warningBackground, colours::warningBorder, colours::warningText,
                           {QStringLiteral("Aviso: 3 produtos sem NCM."),
                            QStringLiteral("Aviso: 1 cliente sem documento.")}),
             QStringLiteral("14-message-box-warning"));
    onCanvas(new NoticeBox(colours::blockingBackground, colours::blockingBorder,
                           colours::blockingText, {QStringLiteral("Tabela de produtos ausente.")}),
             QStringLiteral("15-message-box-blocking"));
    onCanvas(new LoadingPanel, QStringLiteral("16-loading-panel"));
    onCanvas(
        new ErrorPanel(
            QStringLiteral(
                "Exception: Base CAXTOR nao encontrada em C:\\IMPORTACOES\\CAXTOR\\vorsk_db.db"),
            [] {}),
        QStringLiteral("17-error-panel"));
    QStringList log;
    // The minute is padded to two digits and the table number is not: i = 3 gives "[10:03:00]
    // Tabela 3 carregada."
    for (int i = 1; i <= 20; ++i)
        log << QStringLiteral("[10:%1:00] Tabela %2 carregada.")
                   .arg(i, 2, 10, QLatin1Char('0'))
                   .arg(i);
    onCanvas(new ProcessLogPanel(log), QStringLiteral("18-process-log-panel"));
}

} // namespace

int main(int argc, char *argv[]) {
    // Comes first, before QApplication or anything else in main can start a thread.
    keepThreadExitSafe();
    QApplication application(argc, argv);
    // Applied before any widget is made, so that every picture has the program's own look.
    TrasvikBaseApp::apply(application);
    // Checked after QApplication is made, because that takes its own options, such as -platform,
    // out of argc. What is left must be the program name and the folder.
    if (argc != 2) {
        std::fprintf(stderr, "usage: trasvik-tour <output folder>\n");
        return 2;
    }
    Tour tour(QString::fromLocal8Bit(argv[1]));
    // Each function brings its own servers, data and windows, so one can be left out or moved
    // without touching the others. The numbers in the picture names order the files, not the
    // calls.
    homeScreens(tour);
    caxtorScreens(tour);
    retaguardaScreens(tour);
    reports(tour);
    batchScreens(tour);
    nfeScreens(tour);
    spreadsheetScreens(tour);
    progressDialogs(tour);
    components(tour);
    return 0;
}
