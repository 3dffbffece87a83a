/*
 * Checks how HttpClient, and the login and update check built on it, behave when the system names
 * an HTTP proxy. A test starts a proxy on loopback, points the system's settings at it through
 * ProxyEnvironment, sends requests to a local server and compares three things: what the caller
 * gets, what the server saw, and which tunnels the proxy logged. ProxyEnvironment gives the former
 * settings back when it goes out of scope, so a test's settings last only as long as that object.
 * The last test needs no network: it checks how long ProxyAnswers may reuse a proxy lookup.
 */
#include "SandboxOptions.h"
#include "service/Failure.h"
#include "service/HttpClient.h"
#include "service/Login.h"
#include "service/ProxyAnswers.h"
#include "service/UpdateCheck.h"
#include "support/AwaitTask.h"
#include "support/InProcessSandbox.h"
#include "support/LoopbackTls.h"
#include "support/ScriptedHttpServer.h"
#ifdef Q_OS_WIN
#include "TunnelProxy.h"
#include "WindowsProxySettings.h"
#endif

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;
using namespace std::chrono_literals;

namespace {

const HttpHeaders jsonHeaders{{"Content-Type", "application/json"}};
const QByteArray loginAnswer = R"({"ok":true,"token":"t-1","user":{"name":"Ana Lima"}})";

#ifdef Q_OS_WIN
using ProxyEnvironment = WindowsProxySettings;
#else
// The proxy environment of one test (the system's proxy settings on Linux); the former one
// comes back when it ends.
class ProxyEnvironment {
public:
    // Clears every variable listed, so that a proxy configured on the machine running the tests
    // has no influence. Those that were set are saved first; the check for "set" keeps a variable
    // that exists but is empty apart from one that does not exist.
    ProxyEnvironment() {
        for (const char *name : names) {
            if (qEnvironmentVariableIsSet(name))
                m_saved.append({name, qgetenv(name)});
            qunsetenv(name);
        }
    }
    // Everything is cleared before the saved values return: a variable the test set but that did
    // not exist before would otherwise stay behind for the next test.
    ~ProxyEnvironment() {
        for (const char *name : names)
            qunsetenv(name);
        for (const auto &[name, value] : m_saved)
            qputenv(name, value);
    }
    // Only names in the list below are cleared again at the end, so a test must not set any other.
    void set(const char *name, const QString &value) { qputenv(name, value.toUtf8()); }

private:
    static constexpr const char *names[] = {"http_proxy", "https_proxy", "no_proxy", "all_proxy",
                                            "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY"};
    // Holds bare pointers to the names, which is enough because they point to string literals.
    QList<QPair<const char *, QByteArray>> m_saved;
};
#endif

// A local test server as a request names it. Qt on Windows never sends a loopback address to
// the system's proxy, so there the same server is asked for by name.
#ifdef Q_OS_WIN
const QString localServerHost = QStringLiteral("localhost");
#else
const QString localServerHost = QStringLiteral("127.0.0.1");
#endif
QString askedFor(const QString &url) {
    QUrl asked(url);
    asked.setHost(localServerHost);
    return asked.toString();
}

// Port 0 makes the system pick a free port. The probe stops listening when the function returns,
// so the number can be given to a proxy about to start, or used as the address of one that is
// stopped.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The address has to name its port: QUrl::port() gives -1 when there is none, which would turn
// into 65535 here.
quint16 portOf(const QString &url) {
    return quint16(QUrl(url).port());
}

#ifndef Q_OS_WIN
// Debian's tinyproxy on a loopback port, with CONNECT allowed to the given port only.
class TinyProxy {
public:
    static bool installed() { return !QStandardPaths::findExecutable("tinyproxy").isEmpty(); }

    // Writes a configuration, starts the process and waits up to about five seconds until it
    // accepts a connection. It does not fail by itself: a test has to check ready() before using
    // the proxy.
    explicit TinyProxy(quint16 connectPort) {
        m_port = freePort();
        QFile config(m_dir.filePath("tinyproxy.conf"));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                                    "Allow 127.0.0.1\nConnectPort %2\nLogLevel Connect\n"
                                    "LogFile \"%3\"\n")
                         .arg(m_port)
                         .arg(connectPort)
                         .arg(m_dir.filePath("tinyproxy.log"))
                         .toUtf8());
        // Closing writes out what is still buffered; the process started next must find the whole
        // file.
        config.close();
        // With -d tinyproxy stays in the foreground, so the process started here is the proxy
        // itself and the destructor can end it.
        m_process.start("tinyproxy", {"-d", "-c", config.fileName()});
        // Ready once it takes connections.
        const QDeadlineTimer deadline(5000);
        // Ends early when the process has stopped, for instance after an error in its
        // configuration, instead of waiting out the deadline.
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200)) {
                m_ready = true;
                return;
            }
            // Runs the event loop meanwhile, which also lets QProcess notice that the process has
            // ended.
            QTest::qWait(50);
        }
    }
    ~TinyProxy() {
        m_process.kill();
        // Waits for the end, so that the process no longer uses its log when the temporary
        // directory is removed.
        m_process.waitForFinished(3000);
    }

    bool ready() const { return m_ready; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString name() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Reads the file again on each call, so a check that is repeated sees lines the proxy wrote in
    // the meantime.
    QString log() const {
        QFile file(m_dir.filePath("tinyproxy.log"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

private:
    // Declared before the process, so it is destroyed after it and the configuration and log exist
    // as long as the proxy runs.
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_ready = false;
};

using TestProxy = TinyProxy;
#else
// Wine does start Linux's tinyproxy, but detached: no process id or handle comes back, so the
// test could neither stop it nor wait for it. A tunnelling proxy of the test's own stands in.
using TestProxy = TunnelProxy;
#endif

// Why the tests that need a real proxy cannot run here, or empty.
QString proxyMissing() {
#ifdef Q_OS_WIN
    return {};
#else
    return TinyProxy::installed()
               ? QString()
               : QStringLiteral("tinyproxy is not installed (scripts/install-deps installs it)");
#endif
}

// "CONNECT 127.0.0.1:8080 ", as the proxy logs a tunnel to a local server.
QString connectLine(quint16 port) {
    // The blank at the end belongs to the match: without it, port 808 would also be found in a
    // line for port 8080.
    return QStringLiteral("CONNECT %1:%2 ").arg(localServerHost).arg(port);
}

QString failureOf(QCoro::Task<HttpResponse> task) {
    try {
        awaitTask(std::move(task));
        return QStringLiteral("(no failure)");
    } catch (const Failure &failure) {
        return failure.displayText();
    }
}

} // namespace

// The system's HTTP proxy, as a company network sets it, against a real proxy server.
class ProxyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test row, so a skip here applies to all tests of the class.
    // Outside Windows it does nothing.
    void init() {
#ifdef Q_OS_WIN
        // Windows takes the proxy from the user's internet settings: a test changes them only
        // where they belong to the test run.
        if (qEnvironmentVariable("TRASVIK_TESTS_OWN_PREFIX") != QLatin1String("1"))
            QSKIP("These tests change the user's internet settings (the proxy): they run only in "
                  "a Wine prefix of their own, marked TRASVIK_TESTS_OWN_PREFIX=1 (see "
                  "scripts/build-windows)");
#endif
    }
    void updateCheckAndLoginGoThroughTheProxy();
    void loginOverHttpsThroughTheProxySendsTheSameRequest();
    void bypassListIsHonoured();
    void proxyFailuresSayWhy_data();
    void proxyFailuresSayWhy();
    void postThroughTheProxyIsSentOnce();
    void keptAnswersServeOnlyWhileNothingChanged_data();
    void keptAnswersServeOnlyWhileNothingChanged();
};

void ProxyTest::updateCheckAndLoginGoThroughTheProxy() {
    if (const QString why = proxyMissing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    test_support::InProcessSandbox sandbox;
    const quint16 port = portOf(sandbox.baseUrl());
    // Tunnels are allowed to the sandbox's port only, so a connection to any other port would be
    // refused.
    TestProxy proxy(port);
    QVERIFY(proxy.ready());
    ProxyEnvironment environment;
    environment.set("http_proxy", proxy.url());
    HttpClient http;

    const QString baseUrl = askedFor(sandbox.baseUrl());
    // An empty result means that no update is required.
    QVERIFY(!awaitTask(fetchMandatoryUpdate(http, baseUrl)));
    const TrasvikSession session =
        awaitTask(requestLogin(http, baseUrl, QString::fromStdString(SandboxOptions{}.demoUser),
                               QString::fromStdString(SandboxOptions{}.demoPassword)));
    QVERIFY(!session.token.isEmpty());
    // One tunnel for the update check and one for the login. The proxy is a separate process and
    // may write its log a little later, so the check is repeated for a while.
    QTRY_VERIFY2(proxy.log().count(connectLine(port)) == 2, qPrintable(proxy.log()));
}

void ProxyTest::loginOverHttpsThroughTheProxySendsTheSameRequest() {
    if (const QString why = proxyMissing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    ScriptedHttpServer server(ScriptedHttpServer::Tls);
    server.enqueue(Answer::json(200, loginAnswer));
    // One answer for the direct login and one for the login through the proxy.
    server.enqueue(Answer::json(200, loginAnswer));
    TestProxy proxy(portOf(server.origin()));
    QVERIFY(proxy.ready());
    HttpClient http;
    http.setSslConfiguration(test_support::loopbackClientTls());

    const QString origin = askedFor(server.origin());
    awaitTask(requestLogin(http, origin, "ana@loja", "segredo")); // direct
    {
        // The client is the one that has just gone direct: it has to take up a proxy that is set
        // during its lifetime. The inner scope takes the setting back before the comparisons.
        ProxyEnvironment environment;
        environment.set("https_proxy", proxy.url());
        const TrasvikSession session = awaitTask(requestLogin(http, origin, "ana@loja", "segredo"));
        QCOMPARE(session.token, "t-1");
    }
    QTRY_VERIFY2(proxy.log().contains(connectLine(portOf(server.origin()))),
                 qPrintable(proxy.log()));
    QCOMPARE(server.requests().size(), 2);
    const auto &direct = server.requests()[0];
    const auto &proxied = server.requests()[1];
    QCOMPARE(proxied.method, direct.method);
    QCOMPARE(proxied.path, direct.path);
    // Equal headers show that nothing meant for the proxy reaches the service, and that the
    // service cannot tell the two ways apart by them.
    QCOMPARE(proxied.headers, direct.headers);
    QCOMPARE(proxied.body, direct.body);
}

void ProxyTest::bypassListIsHonoured() {
    ScriptedHttpServer server;
    server.enqueue(Answer::json(200, "{\"ok\":true}"));
    ProxyEnvironment environment;
    // Nothing listens at this address, so the request below can succeed only by going around the
    // proxy.
    environment.set("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(freePort())); // stopped
    environment.set("no_proxy", QStringLiteral("example.com,") + localServerHost);
    HttpClient http;
    const QString url = askedFor(server.url("/api"));
    QCOMPARE(awaitTask(http.post(url, jsonHeaders, "{}")).body, "{\"ok\":true}");
    // The same address off the list goes to the (stopped) proxy.
    environment.set("no_proxy", QStringLiteral("example.com"));
    QVERIFY(failureOf(http.post(url, jsonHeaders, "{}"))
                .startsWith("Nao foi possivel conectar ao proxy "));
    // Only the request that bypassed the proxy arrived; the other must not fall back to a direct
    // connection when the proxy fails.
    QCOMPARE(server.requests().size(), 1);
}

void ProxyTest::proxyFailuresSayWhy_data() {
    QTest::addColumn<QString>("proxyKind");
    QTest::addColumn<QString>("failure"); // %1 the proxy's name, %2 the address asked for

    QTest::newRow("stopped proxy")
        << "stopped"
        << "Nao foi possivel conectar ao proxy %1 para %2: Connection refused";
    // The status and words in parentheses are the proxy's own answer to CONNECT, passed on to the
    // user.
    QTest::newRow("tunnel refused")
        << "refusing"
        << "O proxy %1 recusou a conexao com %2 (HTTP 403 Access violation). A requisicao nao "
           "foi enviada.";
    QTest::newRow("credentials asked for")
        << "407"
        << "O proxy %1 pede usuario e senha; configure o acesso sem senha para este programa ou "
           "fale com o suporte.";
}

void ProxyTest::proxyFailuresSayWhy() {
    QFETCH(QString, proxyKind);
    QFETCH(QString, failure);
    // Only this row needs a real proxy: the stopped one is just an unused port, and the one asking
    // for credentials is a scripted server.
    if (const QString why = proxyMissing(); proxyKind == "refusing" && !why.isEmpty())
        QSKIP(qPrintable(why));

    ScriptedHttpServer server; // what the request was for: it must see nothing
    // Optional, so that only what the row needs is started, yet at function scope, so that it
    // lives until the request is over.
    std::optional<TestProxy> refusing;
    std::optional<ScriptedHttpServer> asksForCredentials;
    QString proxyUrl;
    if (proxyKind == "stopped") {
        proxyUrl = QStringLiteral("http://127.0.0.1:%1").arg(freePort());
    } else if (proxyKind == "refusing") {
        refusing.emplace(portOf(server.origin()) + 1); // allows another port only
        QVERIFY(refusing->ready());
        proxyUrl = refusing->url();
    } else {
        asksForCredentials.emplace();
        asksForCredentials->enqueue(
            Answer::raw("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: "
                        "Basic realm=\"empresa\"\r\nContent-Length: 0\r\n\r\n"));
        proxyUrl = asksForCredentials->origin();
    }
    ProxyEnvironment environment;
    environment.set("http_proxy", proxyUrl);
    HttpClient http;
    const QString url = askedFor(server.url("/api/base-import/spreadsheet/login"));
    QCOMPARE(failureOf(http.post(url, jsonHeaders, "{}")),
             failure.replace("%1", QUrl(proxyUrl).authority()).replace("%2", url));
    // A tunnel is asked for even though the address is plain http, so the proxy never gets the
    // POST itself.
    if (asksForCredentials)
        QCOMPARE(asksForCredentials->requests().first().method, "CONNECT");
    QTest::qWait(50);
    // In all three rows the failure comes before the tunnel exists, so the service must not have
    // seen any request.
    QCOMPARE(server.requests().size(), 0);
}

void ProxyTest::postThroughTheProxyIsSentOnce() {
    if (const QString why = proxyMissing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    ScriptedHttpServer server;
    server.enqueue(Answer::closeWithoutAnswer());
    server.enqueue(Answer::json(200, "{\"ok\":true}")); // what a re-sent request would get
    TestProxy proxy(portOf(server.origin()));
    QVERIFY(proxy.ready());
    ProxyEnvironment environment;
    environment.set("http_proxy", proxy.url());
    HttpClient http;

    QCOMPARE(failureOf(http.post(askedFor(server.url("/api/base-import/caxtor/sales")), jsonHeaders,
                                 "{\"sales\":[]}")),
             QStringLiteral("A conexao com o servidor foi encerrada antes da resposta. A "
                            "requisicao nao foi repetida."));
    QTest::qWait(200); // a late re-send would arrive now
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().body, "{\"sales\":[]}");
    // Shows that the single request did travel through the proxy and not directly.
    QVERIFY2(proxy.log().contains(connectLine(portOf(server.origin()))), qPrintable(proxy.log()));
}

void ProxyTest::keptAnswersServeOnlyWhileNothingChanged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("proxied");
    QTest::addColumn<bool>("kept"); // on Windows nothing is kept: Qt watches the settings there
#ifdef Q_OS_WIN
    constexpr bool keeps = false;
#else
    constexpr bool keeps = true;
#endif
    // An empty change means the same address and variables, asked again at once.
    QTest::newRow("nothing, through a proxy") << "" << true << keeps;
    QTest::newRow("nothing, direct") << "" << false << keeps;
    QTest::newRow("another address") << "address" << true << false;
    // The kept answer is "direct" here, so the row shows that this answer, too, is dropped when a
    // variable changes.
    QTest::newRow("a proxy variable") << "variables" << false << false;
    QTest::newRow("time: desktop settings may have changed") << "time" << true << false;
}

void ProxyTest::keptAnswersServeOnlyWhileNothingChanged() {
    QFETCH(QString, change);
    QFETCH(bool, proxied);
    QFETCH(bool, kept);
    // Answers are kept for 100 ms; the "time" row waits 150 ms to be past that.
    ProxyAnswers answers(100ms);
    const QString url = QStringLiteral("http://retaguarda.test/api/base-import/caxtor/sales");
    const QByteArray environment = ProxyAnswers::environment();
    // An empty optional as the answer means "go direct", which is a result worth keeping like any
    // proxy address.
    answers.keep(url, environment,
                 proxied ? ProxyAnswers::Answer(ProxyAddress{"proxy.test", 3128}) : std::nullopt);

    QString asked = url;
    QByteArray now = environment;
    if (change == "address")
        asked = QStringLiteral("http://outro.test/api/base-import/caxtor/sales");
    else if (change == "variables")
        now += "http://proxy.test:3129";
    else if (change == "time")
        QTest::qWait(150);
    // Two optionals lie inside each other: the outer one tells whether an answer was kept at all,
    // the inner one whether that answer names a proxy or says to go direct.
    const std::optional<ProxyAnswers::Answer> found = answers.find(asked, now);
    QCOMPARE(found.has_value(), kept);
    if (found)
        QCOMPARE(found->has_value() ? found->value().name() : QString(),
                 proxied ? QStringLiteral("proxy.test:3128") : QString());
}

QTEST_GUILESS_MAIN(ProxyTest)
#include "ProxyTest.moc"
