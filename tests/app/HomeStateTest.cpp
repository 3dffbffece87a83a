/*
 * Tests the home screen's state without any widgets: the update gate, the login gate and the
 * import menu, in the order a user passes through them. Each test builds a Home pointed at an
 * in-process sandbox or at a server with scripted answers, runs checkForUpdate() or login() to its
 * end with awaitTask, and reads the state back. Messages and opened addresses land in the
 * recording interaction. The service address and the update host are separate settings, which lets
 * a test leave one of them unreachable.
 */
#include "app/HomeState.h"
#include "service/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/InProcessSandbox.h"
#include "support/RecordingInteraction.h"
#include "support/ScriptedHttpServer.h"

#include <QTest>

using test_support::awaitTask;
using test_support::InProcessSandbox;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;

namespace {

// Members are destroyed in reverse order, so the state is let go before the interaction and the
// client it was given.
struct Home {
    RecordingInteraction interaction;
    HttpClient http;
    std::shared_ptr<HomeState> state;

    Home(const QString &serviceUrl, const QString &updateHost,
         std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        state = std::make_shared<HomeState>(interaction, http,
                                            HomeState::Settings{serviceUrl, updateHost, timeout});
    }
};

// Options for a sandbox that announces the given build. The version stays at 0.3.0 whatever the
// build, so tests that differ only in build show which of the two decides.
SandboxOptions manifest(int build, std::string downloadUrl = "https://example.com/setup.exe",
                        std::string notes = "") {
    SandboxOptions options;
    options.manifestVersion = "0.3.0";
    options.manifestBuild = build;
    options.manifestDownloadUrl = std::move(downloadUrl);
    options.manifestNotes = std::move(notes);
    return options;
}

} // namespace

class HomeStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // No request is made: this is the state right after construction. Two different addresses show
    // which one feeds which text: the gate names the host of the update address without its
    // scheme, while the URL field repeats the service address as given, final slash included.
    void startsInTheCheckingGate() {
        Home home(QStringLiteral("http://127.0.0.1:1/"),
                  QStringLiteral("https://updates.example.com"));
        QCOMPARE(home.state->mode(), HomeState::Mode::UpdateGate);
        QCOMPARE(home.state->updateGateForm(), HomeState::UpdateGateForm::Checking);
        QCOMPARE(home.state->updateGateTitle(), QStringLiteral("Verificando atualizacao"));
        QCOMPARE(home.state->updateGateText(),
                 QStringLiteral("Conferindo a versao oficial em updates.example.com..."));
        QCOMPARE(home.state->urlField(), QStringLiteral("http://127.0.0.1:1/"));
    }

    // The announced version, 0.3.0, differs from the running 0.2.0, yet the gate opens because
    // build 10 equals the running build. The build number decides, not the version text.
    void currentBuildLeadsToTheLoginGate() {
        InProcessSandbox sandbox(manifest(10));
        Home home(sandbox.baseUrl(), sandbox.baseUrl());
        awaitTask(home.state->checkForUpdate());
        QCOMPARE(home.state->mode(), HomeState::Mode::LoginGate);
    }

    // The columns are the address in the manifest, whether a download is offered, and the address
    // that should be opened, where empty means none.
    void newerBuildBlocksWithTheDownload_data() {
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<bool>("canDownload");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://example.com/setup.exe" << true
                               << "https://example.com/setup.exe";
        // The ampersand must survive, and the bar comes out percent-encoded: "a&calc|x" is opened
        // as "a&calc%7Cx", a single web address.
        QTest::newRow("shell characters stay part of the web address")
            << "http://example.com/a&calc|x" << true << "http://example.com/a&calc%7Cx";
        QTest::newRow("missing") << "" << false << "";
        // This row and the next separate the two answers: an address is present, so canDownload()
        // is true, but openDownload() opens nothing because it is not a web address.
        QTest::newRow("local file") << "file:///C:/Windows/System32/calc.exe" << true << "";
        QTest::newRow("no scheme") << "calc.exe" << true << "";
    }
    void newerBuildBlocksWithTheDownload() {
        QFETCH(QString, downloadUrl);
        QFETCH(bool, canDownload);
        QFETCH(QString, opened);
        // Build 11 against the running build 10 is what blocks.
        InProcessSandbox sandbox(manifest(11, downloadUrl.toStdString(), "Correcoes importantes."));
        Home home(sandbox.baseUrl(), sandbox.baseUrl());
        awaitTask(home.state->checkForUpdate());

        QCOMPARE(home.state->mode(), HomeState::Mode::UpdateGate);
        QCOMPARE(home.state->updateGateTitle(), QStringLiteral("Atualizacao obrigatoria"));
        QCOMPARE(home.state->updateGateText(),
                 QStringLiteral("Versao atual 0.2.0+10. Disponivel 0.3.0+11."));
        QCOMPARE(home.state->updateNotes(), QStringLiteral("Correcoes importantes."));
        QCOMPARE(home.state->canDownload(), canDownload);

        // Called in every row, also where no download is offered, to show that the call itself
        // does nothing then.
        home.state->openDownload();
        if (opened.isEmpty()) {
            QVERIFY(home.interaction.openedUrls.isEmpty());
        } else {
            QCOMPARE(home.interaction.openedUrls.size(), 1);
            // Compared in fully encoded form, because a QUrl's readable form may show some
            // characters decoded.
            QCOMPARE(home.interaction.openedUrls.first().toString(QUrl::FullyEncoded), opened);
        }
        QCOMPARE(home.state->mode(), HomeState::Mode::UpdateGate); // stays blocked
    }

    // The service address has nothing listening, yet the second check reaches the login gate, so
    // the check depends on the update host alone.
    void failedCheckOffersRetryWhichClearsTheError() {
        ScriptedHttpServer host;
        // Answers are used in the order they are queued: the first check gets the HTML error page
        // and the retry gets a manifest with the running build.
        host.enqueue(
            Answer::http(404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>"));
        host.enqueue(Answer::json(200, R"({"version":"0.2.0","build":10,"min_build":10})"));
        Home home(QStringLiteral("http://127.0.0.1:1"), host.origin());

        awaitTask(home.state->checkForUpdate());
        QCOMPARE(home.state->updateGateForm(), HomeState::UpdateGateForm::Failed);
        QCOMPARE(home.state->updateGateTitle(),
                 QStringLiteral("Nao foi possivel verificar atualizacao"));
        // The heading of the HTML page ends up in the message, without its tags.
        QCOMPARE(
            home.state->updateGateText(),
            QStringLiteral("A API retornou uma mensagem tecnica em vez de JSON: 404 Not Found"));

        // Kept in a variable and not awaited yet, so the state can be inspected while the request
        // is under way.
        auto retry = home.state->checkForUpdate();
        QVERIFY(home.state->checkingUpdate()); // the error is cleared before the request goes out
        QVERIFY(!home.state->updateError());
        awaitTask(std::move(retry));
        QCOMPARE(home.state->mode(), HomeState::Mode::LoginGate);
        // One request for each check, which shows that a failed check is not repeated by itself.
        QCOMPARE(host.requests().size(), 2);
        QCOMPARE(host.requests().first().path, QByteArray("/trasvik.json"));
    }

    void loginWithTheDemoUserOpensTheMenu() {
        InProcessSandbox sandbox;
        // The final slash is there on purpose: the session below must hold the address without it.
        Home home(sandbox.baseUrl() + QStringLiteral("/"), sandbox.baseUrl());
        awaitTask(home.state->checkForUpdate());
        // Spaces around the identifier must not prevent the login.
        home.state->setIdentifierField(QStringLiteral("  demo "));
        home.state->setPasswordField(QString::fromStdString(SandboxOptions{}.demoPassword));
        awaitTask(home.state->login());

        // A failed login would leave a notification; checking this first shows its text in place
        // of a mere wrong mode.
        QVERIFY(home.interaction.notifications.isEmpty());
        QCOMPARE(home.state->mode(), HomeState::Mode::ImportMenu);
        QCOMPARE(home.state->session()->serviceUrl, sandbox.baseUrl());
        QVERIFY(!home.state->session()->token.isEmpty());
        QCOMPARE(home.state->connectedLine(), QStringLiteral("Conectado: Demonstracao"));
        QVERIFY(!home.state->loggingIn());
    }

    // After a refusal the user stays at the login gate with both fields as typed, so a small
    // mistake can be corrected without starting over.
    void wrongPasswordKeepsTheFieldsAndShowsTheServiceMessage() {
        InProcessSandbox sandbox;
        Home home(sandbox.baseUrl(), sandbox.baseUrl());
        awaitTask(home.state->checkForUpdate());
        home.state->setIdentifierField(QStringLiteral("demo"));
        home.state->setPasswordField(QStringLiteral("wrong"));
        awaitTask(home.state->login());

        QCOMPARE(home.interaction.notifications, QList<QString>{"Usuario ou senha invalidos."});
        QCOMPARE(home.state->mode(), HomeState::Mode::LoginGate);
        QCOMPARE(home.state->identifierField(), QStringLiteral("demo"));
        QCOMPARE(home.state->passwordField(), QStringLiteral("wrong"));
        QVERIFY(!home.state->loggingIn());
    }

    void emptyCredentialsSendNothing_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        // White space alone counts as no identifier. Each row leaves out one of the two values, so
        // either one missing is enough to stop the login.
        QTest::newRow("blank identifier") << " \t "
                                          << "secret";
        QTest::newRow("empty password") << "demo"
                                        << "";
    }
    void emptyCredentialsSendNothing() {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        // No answer is queued, as no request may arrive; the empty request list below is the real
        // check.
        ScriptedHttpServer service;
        Home home(service.origin(), service.origin());
        home.state->setIdentifierField(identifier);
        home.state->setPasswordField(password);
        awaitTask(home.state->login());
        QCOMPARE(home.interaction.notifications, QList<QString>{"Informe usuario e senha."});
        QVERIFY(service.requests().isEmpty());
        QVERIFY(!home.state->loggingIn());
    }

    // Covers what is sent, what is taken from a sparse answer, and the guard against a double
    // press.
    void passwordGoesOutUntrimmedAndASecondPressSendsNothing() {
        ScriptedHttpServer service;
        // The delay keeps the first request open long enough for the second login() to run into
        // it. The answer gives the token as a number and holds no user name.
        service.enqueue(Answer::json(200, R"({"ok":true,"token":12345})")
                            .delayedBy(std::chrono::milliseconds(300)));
        Home home(service.origin() + QStringLiteral("/"), service.origin());
        home.state->setIdentifierField(QStringLiteral(" 123.456.789-00 "));
        // Two spaces are a password here: it is not trimmed and so does not count as empty.
        home.state->setPasswordField(QStringLiteral("  "));

        auto first = home.state->login();
        QVERIFY(home.state->loggingIn());
        QCOMPARE(home.state->loginButtonText(), QStringLiteral("Entrando..."));
        // Finishes without a request of its own, as the count of one below shows.
        awaitTask(home.state->login()); // Enter while the first request runs
        awaitTask(std::move(first));

        QCOMPARE(service.requests().size(), 1);
        const auto &request = service.requests().first();
        QCOMPARE(request.path, QByteArray("/api/base-import/spreadsheet/login"));
        // Compared byte by byte: the identifier has lost its outer spaces and the password has
        // kept both of its own.
        QCOMPARE(request.body, QByteArray(R"({"identifier":"123.456.789-00","password":"  "})"));
        // The number 12345 becomes the text "12345", and with no user name in the answer the
        // trimmed identifier stands in for it.
        QCOMPARE(home.state->session()->token, QStringLiteral("12345"));
        QCOMPARE(home.state->session()->userName, QStringLiteral("123.456.789-00"));
        QCOMPARE(home.state->session()->serviceUrl, service.origin());
        QCOMPARE(home.state->loginButtonText(), QStringLiteral("Entrar"));
    }

    // Two calls give two notifications, so a repeated message is neither merged nor dropped. No
    // answer from a service is needed, since nothing listens at either address.
    void lumbroOnlyNotifies() {
        Home home(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1"));
        home.state->showPendingMessage();
        home.state->showPendingMessage();
        QCOMPARE(home.interaction.notifications,
                 (QList<QString>{"IMPORTAR LUMBRO: regras de importacao pendentes.",
                                 "IMPORTAR LUMBRO: regras de importacao pendentes."}));
    }
};

// No widgets are used, so a QCoreApplication is enough; it supplies the event loop that the
// requests need, without a display.
QTEST_GUILESS_MAIN(HomeStateTest)
#include "HomeStateTest.moc"
