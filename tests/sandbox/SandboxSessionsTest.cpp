// Sessions and what the stand-in keeps of requests: tokens by their hash and for a lifetime,
// failed logins slowed down, the received log bounded and written beside any import, a full disk
// said as such, and further users given without their passwords on the command line.
#include "Crypto.h"
#include "Envelope.h"
#include "SandboxServer.h"
#include "SandboxTestSupport.h"
#include "TokenCheck.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <httplib.h>
#include <memory>
#include <thread>

using sandbox::Json;

namespace {

constexpr const char *loginPath = "/api/base-import/spreadsheet/login";

// The test folder's server, with a second user.
SandboxOptions withAna(const QTemporaryDir &dir) {
    auto options = optionsIn(dir);
    options.users = {{"ana", "segredo"}};
    return options;
}

httplib::Result login(const std::string &url, const std::string &identifier,
                      const std::string &password) {
    return httplib::Client(url).Post(
        loginPath, Json{{"identifier", identifier}, {"password", password}}.dump(),
        "application/json");
}

std::string tokenOf(const httplib::Result &res) {
    return res && res->status == 200 ? Json::parse(res->body).value("token", "") : std::string();
}

int echoStatus(const std::string &url, const std::string &token, const std::string &body = "{}") {
    const auto res =
        httplib::Client(url).Post(echoPath, {{"X-Trasvik-Token", token}}, body, "application/json");
    return res ? res->status : 0;
}

} // namespace

class SandboxSessionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What a copy of the data folder holds is no session: only the token's SHA-256 is kept.
    void tokensAreKeptAsTheirHash() {
        QTemporaryDir dir;
        SandboxServer server(withAna(dir));
        server.start();
        const auto token = tokenOf(login(server.baseUrl(), "demo", "correct horse"));
        QVERIFY(!token.empty());
        const auto stored = server.store().withDatabase([](SQLite::Database &db) {
            SQLite::Statement query(db, "SELECT * FROM tokens");
            std::string row;
            while (query.executeStep()) {
                for (int c = 0; c < query.getColumnCount(); ++c)
                    row += query.getColumn(c).getString() + "|";
            }
            return row;
        });
        QVERIFY(stored.find(token) == std::string::npos);
        QVERIFY(stored.find(sandbox::sha256Hex(token)) != std::string::npos);
    }

    // A token ends after its lifetime and when a start gives its user a new password; a start
    // with the same password keeps it.
    void tokensEnd_data() {
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<QString>("nextPassword"); // of "ana" at a second start; empty: none
        QTest::addColumn<int>("status");
        QTest::newRow("within its lifetime") << 0 << QString() << 200;
        QTest::newRow("after its lifetime") << 1200 << QString() << 401;
        QTest::newRow("new password") << 0 << "outro" << 401;
        QTest::newRow("same password") << 0 << "segredo" << 200;
    }
    void tokensEnd() {
        QFETCH(int, waitMs);
        QFETCH(QString, nextPassword);
        QFETCH(int, status);
        QTemporaryDir dir;
        auto options = withAna(dir);
        options.tokenLifetimeSeconds = 1;
        std::string token;
        auto server = std::make_unique<SandboxServer>(options);
        addEchoEndpoint(*server);
        server->start();
        token = tokenOf(login(server->baseUrl(), "ana", "segredo"));
        QVERIFY(!token.empty());
        if (!nextPassword.isEmpty()) {
            server.reset();
            options.users = {{"ana", nextPassword.toStdString()}};
            server = std::make_unique<SandboxServer>(options);
            addEchoEndpoint(*server);
            server->start();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        QCOMPARE(echoStatus(server->baseUrl(), token), status);
        if (waitMs > 0) {
            // The next login removes the expired token.
            QVERIFY(!tokenOf(login(server->baseUrl(), "ana", "segredo")).empty());
            const auto count = server->store().withDatabase([](SQLite::Database &db) {
                return db.execAndGet("SELECT count(*) FROM tokens").getInt();
            });
            QCOMPARE(count, 1);
        }
    }

    // Past the free failures, a login (or an address) is refused for a while, even with the
    // right password; once the pause is over, the right password works again.
    void failedLoginsAreSlowedDown_data() {
        QTest::addColumn<bool>("oneLogin"); // else one address, a new unknown login each time
        QTest::addColumn<int>("failures");  // that are answered 401
        QTest::newRow("per login") << true << 3;
        QTest::newRow("per address") << false << 9;
    }
    void failedLoginsAreSlowedDown() {
        QFETCH(bool, oneLogin);
        QFETCH(int, failures);
        QTemporaryDir dir;
        auto options = withAna(dir);
        options.loginFreeFailures = 2; // four times as many per address
        options.loginDelayMs = 300;
        options.loginMaxDelayMs = 600;
        SandboxServer server(options);
        server.start();
        for (int i = 0; i < failures; ++i) {
            const auto res =
                login(server.baseUrl(), oneLogin ? "demo" : "u" + std::to_string(i), "errada");
            QVERIFY(res);
            QCOMPARE(res->status, 401);
        }
        const auto held = login(server.baseUrl(), "demo", "correct horse");
        QVERIFY(held);
        QCOMPARE(held->status, 429);
        QCOMPARE(QString::fromStdString(Json::parse(held->body).value("message", "")),
                 "Muitas tentativas de login sem sucesso. Aguarde um pouco e tente de novo.");
        // Another login from the same address is held back only once the address is.
        const auto other = login(server.baseUrl(), "ana", "segredo");
        QVERIFY(other);
        QCOMPARE(other->status, oneLogin ? 200 : 429);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        QVERIFY(!tokenOf(login(server.baseUrl(), "demo", "correct horse")).empty());
    }

    // The log keeps small bodies whole, larger ones by size and SHA-256, and the newest rows.
    void theReceivedLogIsBounded() {
        QTemporaryDir dir;
        auto options = withAna(dir);
        options.receivedBodyMaxBytes = 16;
        options.receivedMaxRows = 3;
        SandboxServer server(options);
        addEchoEndpoint(server);
        server.start();
        const auto token = tokenOf(login(server.baseUrl(), "demo", "correct horse"));
        const std::string large = R"({"text":"a body above sixteen bytes"})";
        for (const auto &body : {"{\"n\":1}", "{\"n\":2}", "{\"n\":3}", large.c_str(), "{\"n\":5}"})
            QCOMPARE(echoStatus(server.baseUrl(), token, body), 200);
        const auto log = server.store().received();
        QCOMPARE(log.size(), std::size_t(3));
        QCOMPARE(QString::fromStdString(log[0].body), "{\"n\":3}");
        QCOMPARE(log[0].bodySize, 7);
        QCOMPARE(QString::fromStdString(log[1].body), QString());
        QCOMPARE(log[1].bodySize, std::int64_t(large.size()));
        QCOMPARE(log[1].bodySha256, sandbox::sha256Hex(large));
        QCOMPARE(QString::fromStdString(log[2].body), "{\"n\":5}");
    }

    // A read-only request and its log row never wait for the write connection, which a large
    // stage holds for seconds: here the test holds it, in a write transaction, while ana's batch
    // list is asked (the client gives up after a few seconds, which the lock would outlast).
    void aReadWaitsForNoImport() {
        QTemporaryDir dir;
        SandboxServer server(withAna(dir));
        server.start();
        const auto token = tokenOf(login(server.baseUrl(), "ana", "segredo"));
        QVERIFY(!token.empty());
        const auto status = server.store().withDatabase([&](SQLite::Database &db) {
            SQLite::Transaction importing(db);
            db.exec("UPDATE users SET name = name");
            httplib::Client client(server.baseUrl());
            client.set_read_timeout(3);
            const auto res = client.Get("/api/base-import/batches", {{"X-Trasvik-Token", token}});
            return res ? res->status : 0;
        });
        QCOMPARE(status, 200);
        const auto log = server.store().received("/api/base-import/batches");
        QCOMPARE(log.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(log[0].userLogin), "ana");
    }

    // Another process holding the write lock for a moment (a person's sqlite3 on the data
    // folder) makes a login wait for it, not fail with "database is locked".
    void aLockedDatabaseIsWaitedFor() {
        QTemporaryDir dir;
        SandboxServer server(withAna(dir));
        server.start();
        SQLite::Database other(server.store().databasePath(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN IMMEDIATE");
        std::thread release([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.exec("COMMIT");
        });
        const auto res = login(server.baseUrl(), "ana", "segredo");
        release.join();
        QVERIFY(res);
        QCOMPARE(res->status, 200);
    }

    void aFullDiskIsSaidAsSuch() {
        QTemporaryDir dir;
        auto options = withAna(dir);
        options.maxDatabasePages = 1; // SQLite keeps the pages there are and adds none
        options.receivedBodyMaxBytes = 1 << 20;
        SandboxServer server(options);
        addEchoEndpoint(server);
        server.start();
        const auto token = tokenOf(login(server.baseUrl(), "demo", "correct horse"));
        QVERIFY(!token.empty());
        const auto res = httplib::Client(server.baseUrl())
                             .Post(echoPath, {{"X-Trasvik-Token", token}},
                                   "\"" + std::string(200000, 'x') + "\"", "application/json");
        QVERIFY(res);
        QCOMPARE(res->status, 507);
        QCOMPARE(QString::fromStdString(Json::parse(res->body).value("message", "")),
                 "Sem espaco em disco no servico de testes.");
    }

    // --users-file reads users from a file or from standard input, as --user takes them.
    void usersComeFromAFileOrStandardInput_data() {
        QTest::addColumn<QString>("source"); // "file", "-" or "argument"
        QTest::newRow("file") << "file";
        QTest::newRow("standard input") << "-";
        QTest::newRow("--user") << "argument";
    }
    void usersComeFromAFileOrStandardInput() {
        QFETCH(QString, source);
        QTemporaryDir dir;
        const QByteArray users = "ana:se:gredo\r\n\nbia:outra\n";
        QStringList arguments{"--quiet", "--port", "0", "--data-dir", dir.filePath("data")};
        if (source == "file") {
            QFile file(dir.filePath("users.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(users);
            file.close();
            arguments << "--users-file" << file.fileName();
        } else if (source == "-") {
            arguments << "--users-file"
                      << "-";
        } else {
            arguments << "--user"
                      << "ana:se:gredo"
                      << "--user=bia:outra";
        }
        QProcess process;
        process.start(QStringLiteral(TRASVIK_SANDBOX_PROGRAM), arguments);
        QVERIFY(process.waitForStarted());
        if (source == "-") {
            process.write(users);
            process.closeWriteChannel();
        }
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        const auto url = out.mid(out.indexOf("http://")).trimmed().toStdString();
        QVERIFY2(!url.empty(), out.constData());
        const auto ana = login(url, "ana", "se:gredo");
        const auto bia = login(url, "bia", "outra");
#ifdef Q_OS_WIN
        process.kill(); // a console program takes no close message: terminate() would wait 30 s
#else
        process.terminate();
#endif
        process.waitForFinished();
        QVERIFY(ana && bia);
        QCOMPARE(ana->status, 200);
        QCOMPARE(bia->status, 200);
    }
};

QTEST_GUILESS_MAIN(SandboxSessionsTest)
#include "SandboxSessionsTest.moc"
