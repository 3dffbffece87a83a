/*
 * Runs a SandboxServer on a local port and checks its answers over HTTP: manifest, logins, token
 * checks, start-up behaviour and limits on the shape of bodies. Each test or data row gets a fresh
 * server on a temporary folder; the helpers post JSON to it, and loginToken() supplies the token
 * that protected routes need. Some tests also look behind the answers through store(), at token
 * owners, recorded requests and the database file. Tests that restart on the same folder or port
 * reset m_server first, so that it is released before the next server takes it.
 */
#include "SandboxServer.h"
#include "BodyNesting.h"
#include "Envelope.h"
#include "SandboxTestSupport.h"
#include "TokenCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <memory>

using sandbox::Json;

namespace {

// QCOMPARE prints QStrings, not std::strings.
QString q(const std::string &text) {
    return QString::fromStdString(text);
}

constexpr const char *loginPath = "/api/base-import/spreadsheet/login";

// Uses a new client for each call, so no connection is shared between requests. The result is
// empty when the request itself fails, which is why callers check it before reading the status.
httplib::Result postJson(SandboxServer &server, const std::string &path, const std::string &body,
                         const httplib::Headers &headers = {}) {
    httplib::Client client(server.baseUrl());
    return client.Post(path, headers, body, "application/json");
}

// An array nested `levels` deep.
std::string nested(int levels) {
    // nested(3) gives "[[[]]]", which is valid JSON; the innermost array is empty.
    return std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']');
}

// Returns an empty string when the request fails, the status is not 200 or the answer has no
// token, so tests can use empty() to ask whether a login was refused.
std::string loginToken(SandboxServer &server, const std::string &identifier,
                       const std::string &password) {
    const auto res = postJson(server, loginPath,
                              Json{{"identifier", identifier}, {"password", password}}.dump());
    if (!res || res->status != 200)
        return {};
    return Json::parse(res->body).value("token", "");
}

} // namespace

class SandboxServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so tokens, recorded requests and changed
    // passwords do not carry over from one to the next.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server = std::make_unique<SandboxServer>(optionsIn(*m_dir));
        addEchoEndpoint(*m_server);
        QVERIFY(m_server->start() > 0);
    }
    void cleanup() {
        // Closes the server before its folder is deleted. Tests that have already reset m_server
        // themselves are fine here, since resetting an empty pointer does nothing.
        m_server.reset();
        m_dir.reset();
    }

    void servesTheManifestFromTheOptions() {
        // A second server with its own folder, since the options must be set before construction
        // and the one from init() is already running.
        QTemporaryDir otherDir;
        auto options = optionsIn(otherDir);
        options.manifestVersion = "0.3.0";
        options.manifestBuild = 11;
        options.manifestMinBuild = 9;
        options.manifestDownloadUrl = "https://example.test/setup.exe";
        options.manifestNotes = "Correcoes";
        SandboxServer manifestServer(options);
        manifestServer.start();

        const auto res = httplib::Client(manifestServer.baseUrl()).Get("/trasvik.json");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(q(res->get_header_value("Content-Type")), "application/json");
        // Keys in this order, builds as JSON integers.
        QCOMPARE(q(res->body), QStringLiteral(R"({"version":"0.3.0","build":11,"min_build":9,)"
                                              R"("download_url":"https://example.test/setup.exe",)"
                                              R"("notes":"Correcoes"})"));
    }

    void loginAcceptsTheDemoUser_data() {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("login") << "demo";
        // The e-mail matches whatever its case, while the plain login does not: "DEMO" is among
        // the refused rows further down.
        QTest::newRow("e-mail in other case") << "Demo@Trasvik.Test";
        // This row and the next name the same user, so the punctuation has to be ignored:
        // "111.444.777-35" and "11144477735" are the same eleven digits.
        QTest::newRow("CPF with punctuation") << "111.444.777-35";
        QTest::newRow("CPF digits") << "11144477735";
    }
    void loginAcceptsTheDemoUser() {
        QFETCH(QString, identifier);
        const auto res = postJson(
            *m_server, loginPath,
            Json{{"identifier", identifier.toStdString()}, {"password", "correct horse"}}.dump());
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const auto body = Json::parse(res->body);
        QCOMPARE(q(body.at("ok").dump()), "true");
        const auto token = body.at("token").get<std::string>();
        QCOMPARE(token.size(), size_t(64));
        const Json user{{"name", "Demonstracao"}, {"login", identifier.toStdString()}};
        QCOMPARE(q(body.at("user").dump()), q(user.dump()));

        const auto tokenUser = m_server->store().userForToken(token);
        QVERIFY(tokenUser);
        QCOMPARE(q(tokenUser->login), "demo");

        // Each login issues a new token and must not revoke earlier ones, so two clients can be
        // logged in as the same user.
        const auto second = loginToken(*m_server, "demo", "correct horse");
        QVERIFY(!second.empty());
        QVERIFY(second != token);
        QVERIFY(m_server->store().userForToken(token)); // the first one stays valid
    }

    // All rows expect the same status and the same text, so an answer does not reveal whether the
    // user or the password was wrong.
    void loginRefusesWrongCredentials_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "demo"
                                        << "correct horsE";
        // Passwords are compared exactly; the trailing blank must not be trimmed, unlike the
        // blanks around a token header.
        QTest::newRow("password with a blank") << "demo"
                                               << "correct horse ";
        QTest::newRow("unknown user") << "ghost"
                                      << "correct horse";
        QTest::newRow("login in other case") << "DEMO"
                                             << "correct horse";
    }
    void loginRefusesWrongCredentials() {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        const auto res = postJson(
            *m_server, loginPath,
            Json{{"identifier", identifier.toStdString()}, {"password", password.toStdString()}}
                .dump());
        QVERIFY(res);
        QCOMPARE(res->status, 401);
        QCOMPARE(q(res->body),
                 QStringLiteral(R"({"ok":false,"message":"Usuario ou senha invalidos."})"));
    }

    // These get 400 and not 401, because no credentials could be read from them. The last row is
    // valid JSON whose password is a number, which must not be converted to text.
    void loginRefusesABodyThatIsNotCredentials_data() {
        QTest::addColumn<QString>("body");
        QTest::newRow("not JSON") << "identifier=demo";
        QTest::newRow("JSON array") << R"(["demo","correct horse"])";
        QTest::newRow("no password") << R"({"identifier":"demo"})";
        QTest::newRow("password not text") << R"({"identifier":"demo","password":123})";
    }
    void loginRefusesABodyThatIsNotCredentials() {
        QFETCH(QString, body);
        const auto res = postJson(*m_server, loginPath, body.toStdString());
        QVERIFY(res);
        QCOMPARE(res->status, 400);
        const auto answer = Json::parse(res->body);
        QCOMPARE(q(answer.at("ok").dump()), "false");
        // The wording may differ between the rows, so the test asks just for some message and for
        // no token.
        QVERIFY(!answer.at("message").get<std::string>().empty());
        QVERIFY(!answer.contains("token"));
    }

    void protectedEndpointsNeedAValidToken_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("value"); // "{token}" stands for a valid token
        QTest::addColumn<int>("status");
        // An empty header name means that the request is sent without a token header.
        QTest::newRow("no token") << ""
                                  << "" << 401;
        QTest::newRow("unknown token") << "X-Trasvik-Token"
                                       << "0123abcd" << 401;
        // The scheme is present but nothing follows it, which must count as no token.
        QTest::newRow("empty bearer") << "Authorization"
                                      << "Bearer " << 401;
        QTest::newRow("token header, padded") << "X-Trasvik-Token"
                                              << "  {token} " << 200;
        QTest::newRow("bearer") << "Authorization"
                                << "Bearer {token}" << 200;
        QTest::newRow("spreadsheet header") << "X-Spreadsheet-Import-Token"
                                            << "{token}" << 200;
    }
    void protectedEndpointsNeedAValidToken() {
        QFETCH(QString, header);
        QFETCH(QString, value);
        QFETCH(int, status);
        // Every row logs in first, so the 401 rows show a request refused although a valid token
        // exists on the server.
        const auto token = loginToken(*m_server, "demo", "correct horse");
        QVERIFY(!token.empty());
        httplib::Headers headers;
        if (!header.isEmpty())
            headers.emplace(header.toStdString(),
                            value.replace("{token}", QString::fromStdString(token)).toStdString());

        const auto res = postJson(*m_server, echoPath, R"({"lines":[1,2]})", headers);
        QVERIFY(res);
        QCOMPARE(res->status, status);
        const auto received = m_server->store().received();
        if (status == 401) {
            QCOMPARE(q(res->body),
                     QStringLiteral(R"({"ok":false,"message":"Token ausente ou invalido."})"));
            // The refused request must leave no record, and neither must the login made above.
            QVERIFY(received.empty());
        } else {
            QCOMPARE(q(res->body), QStringLiteral(R"({"ok":true,"user":"demo"})"));
            // Only the authorised request is recorded; the login (with its password) never is.
            QCOMPARE(received.size(), size_t(1));
            QCOMPARE(q(received[0].method), "POST");
            QCOMPARE(q(received[0].path), QString(echoPath));
            QCOMPARE(q(received[0].body), R"({"lines":[1,2]})");
            QCOMPARE(q(received[0].userLogin), "demo");
        }
    }

    void unknownPathsGetANotFoundEnvelope() {
        // With a valid token the request cannot be refused for lack of one, so the 404 is about
        // the route alone.
        const auto token = loginToken(*m_server, "demo", "correct horse");
        const auto res = postJson(*m_server, "/api/base-import/nothing-here", "{}",
                                  {{"X-Trasvik-Token", token}});
        QVERIFY(res);
        QCOMPARE(res->status, 404);
        QCOMPARE(q(res->body), QStringLiteral(R"({"ok":false,"message":"Rota nao encontrada."})"));
    }

    void storesOnlyAHashOfThePasswordAndUpdatesItAtStart() {
        QVERIFY(!loginToken(*m_server, "demo", "correct horse").empty());
        // The path is fetched while the server exists, since the store is reached through it.
        const auto databasePath = QString::fromStdString(m_server->store().databasePath());
        m_server.reset(); // closes the database

        QFile database(databasePath);
        QVERIFY(database.open(QIODevice::ReadOnly));
        QVERIFY(!database.readAll().contains("correct horse"));
        database.close();

        // Same data folder, new password: only the new one is accepted.
        auto options = optionsIn(*m_dir);
        options.demoPassword = "battery staple";
        m_server = std::make_unique<SandboxServer>(options);
        m_server->start();
        QVERIFY(loginToken(*m_server, "demo", "correct horse").empty());
        QVERIFY(!loginToken(*m_server, "demo", "battery staple").empty());
    }

    // A second stand-in on a port in use fails with a text that says so instead of listening
    // beside the first (which would keep getting the requests); the first goes on answering,
    // and once it has stopped, just after serving a request, its port can be taken at once.
    void aPortInUseIsRefused() {
        // Makes the first server handle a connection, so that the later take-over of its port
        // happens after real traffic.
        QVERIFY(!loginToken(*m_server, "demo", "correct horse").empty());
        // The second server has its own folder, which leaves the port as the only thing the two
        // compete for.
        QTemporaryDir otherDir;
        auto options = optionsIn(otherDir);
        options.port = m_server->port();
        SandboxServer second(options);
        std::string failure;
        // If start() did not throw, failure would stay empty and the comparison below would fail.
        try {
            second.start();
        } catch (const std::runtime_error &e) {
            failure = e.what();
        }
        QCOMPARE(q(failure), QStringLiteral("cannot listen on 127.0.0.1:%1: the port is already "
                                            "in use (another trasvik-sandbox?); stop that "
                                            "program or choose another --port")
                                 .arg(options.port));
        QVERIFY(!loginToken(*m_server, "demo", "correct horse").empty());

        m_server.reset();
        SandboxServer third(options);
        // The options still name the first server's port, so start() must return that same number
        // and not some free port.
        QCOMPARE(third.start(), options.port);
        QVERIFY(!loginToken(third, "demo", "correct horse").empty());
    }

    // Further users log in with their login (also their name), a password may hold ':', a new
    // start resets the passwords it names and keeps the other users, and only hashes are stored.
    void furtherUsersAreSetUpAtStart() {
        // Releases the folder, so that the server built below can open the same database.
        m_server.reset();
        auto options = optionsIn(*m_dir);
        options.users = {{"ana", "cafe:com:leite"}, {"bruno", "pao"}};
        m_server = std::make_unique<SandboxServer>(options);
        m_server->start();
        const auto res =
            postJson(*m_server, loginPath,
                     Json{{"identifier", "ana"}, {"password", "cafe:com:leite"}}.dump());
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const auto body = Json::parse(res->body);
        QCOMPARE(q(body.at("user").dump()), R"({"name":"ana","login":"ana"})");
        QCOMPARE(q(m_server->store().userForToken(body.at("token").get<std::string>())->login),
                 "ana");
        // "cafe" is what remains of "cafe:com:leite" when it is cut at the first colon. Its
        // refusal shows that the whole text is the password.
        QVERIFY(loginToken(*m_server, "ana", "cafe").empty());
        QVERIFY(!loginToken(*m_server, "bruno", "pao").empty());
        const auto databasePath = QString::fromStdString(m_server->store().databasePath());
        m_server.reset();
        QFile database(databasePath);
        QVERIFY(database.open(QIODevice::ReadOnly));
        QVERIFY(!database.readAll().contains("cafe:com:leite"));
        database.close();

        // Only ana is named this time. Her old password must stop working, while bruno, absent
        // from the list but present in the database, keeps his.
        options.users = {{"ana", "cha"}};
        m_server = std::make_unique<SandboxServer>(options);
        m_server->start();
        QVERIFY(loginToken(*m_server, "ana", "cafe:com:leite").empty());
        QVERIFY(!loginToken(*m_server, "ana", "cha").empty());
        QVERIFY(!loginToken(*m_server, "bruno", "pao").empty());
        QVERIFY(!loginToken(*m_server, "demo", "correct horse").empty());
        m_server.reset();

        // The demo user's password is its own option.
        options.users = {{"demo", "outra"}};
        // The constructor itself must throw, before any start(). A second entry for "demo" would
        // compete with demoPassword over the same user.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, SandboxServer{options});
    }

    // A body nested far deeper than any record is refused before anything reads it, by endpoints
    // of every kind, and the server goes on serving: the next request is answered as usual.
    void deepBodiesAreRefused_data() {
        QTest::addColumn<QString>("path"); // under /api/base-import/
        QTest::addColumn<QString>("body"); // {deep} stands for an array 100,000 levels deep
        QTest::addColumn<QString>("next"); // a body that the endpoint then takes
        QTest::addColumn<int>("nextStatus");

        // {deep} stands in for a field of a record, so the depth lies well inside an otherwise
        // plausible body and not at its start.
        QTest::newRow("point-of-sale records")
            << "caxtor/products"
            << R"({"batch_id":{batch},"products":[{"legacy_id":{deep}}]})"
            << R"({"batch_id":{batch},"products":[{"legacy_id":"1"}]})" << 200;
        QTest::newRow("company cleanup") << "company-cleanup/preview"
                                         << R"({"company_id":1,"company_document":{deep}})"
                                         << R"({"company_id":1,"company_document":"1"})" << 200;
        // The follow-up body is also answered with 422, for a reason of its own. The two cases are
        // told apart by the text of the first answer, which must be the one about depth.
        QTest::newRow("back-office upload") << "retaguarda/upload-file"
                                            << R"({"upload_id":{deep}})"
                                            << R"({"upload_id":"x"})" << 422;
        QTest::newRow("login, without a token")
            << "spreadsheet/login"
            << R"({"identifier":"demo","password":{deep}})"
            << R"({"identifier":"demo","password":"correct horse"})" << 200;
    }
    void deepBodiesAreRefused() {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, next);
        QFETCH(int, nextStatus);
        const auto token = loginToken(*m_server, "demo", "correct horse");
        const httplib::Headers headers{{"X-Trasvik-Token", token}};
        // An open batch: the records of the first request would be stored.
        const auto started = postJson(
            *m_server, "/api/base-import/caxtor/start",
            R"({"source_file":"a.db","source_hash":"","import_profile":"without_movements",)"
            R"("import_stock_quantity":false,"company":{"document":"1"},"counts":{}})",
            headers);
        QVERIFY(started && started->status == 200);
        // The batch number goes into the bodies as a bare JSON number, as {batch} has no quotes
        // around it.
        const auto batch = QString::number(Json::parse(started->body).value("batch_id", 0));
        const auto url = "/api/base-import/" + path.toStdString();

        // The replacement makes a body of a little over 200,000 characters, 100,000 opening and as
        // many closing brackets. Rows without {batch} are left as they are by the first replace().
        const auto deep = postJson(*m_server, url,
                                   body.replace("{batch}", batch)
                                       .replace("{deep}", QString::fromStdString(nested(100000)))
                                       .toStdString(),
                                   headers);
        QVERIFY(deep);
        QCOMPARE(deep->status, 422);
        QCOMPARE(q(deep->body),
                 q(Json{{"ok", false}, {"message", sandbox::tooDeepBodyMessage}}.dump()));
        // Goes to the same server and the same route, so it would fail if the deep body had
        // brought down the process or left the endpoint unusable.
        const auto after =
            postJson(*m_server, url, next.replace("{batch}", batch).toStdString(), headers);
        QVERIFY(after);
        QCOMPARE(after->status, nextStatus);
    }

    // An object of more keys than any record has columns is refused before it is read, as a
    // deep one is: an object's keys are found by a scan, so one of a million keys took minutes.
    void wideBodiesAreRefused_data() {
        QTest::addColumn<int>("extraKeys");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: the login's own answer
        // The two credentials count as well: 9998 extra keys make 10,000, the most that is
        // accepted, and one more is refused. These bodies are just under 99 KB, small enough to
        // pass the body limit used here, so the number of keys decides.
        QTest::newRow("10000 keys") << 9998 << 200 << QString();
        QTest::newRow("10001 keys")
            << 9999 << 422 << QString::fromLatin1(sandbox::tooManyKeysBodyMessage);
        // 11 MB: past the login's body limit, refused before a key is read.
        QTest::newRow("a million keys") << 1000000 << 413 << QString();
    }
    void wideBodiesAreRefused() {
        QFETCH(int, extraKeys);
        QFETCH(int, status);
        QFETCH(QString, message);
        std::string body = R"({"identifier":"demo","password":"correct horse")";
        // The keys k0, k1 and so on are all different, so the count does not depend on how
        // repeated keys are treated.
        for (int i = 0; i < extraKeys; ++i)
            body += ",\"k" + std::to_string(i) + "\":0";
        body += '}';
        const auto res = postJson(*m_server, loginPath, body);
        QVERIFY(res);
        QCOMPARE(res->status, status);
        // Rows without a message check the status alone.
        if (!message.isEmpty())
            QCOMPARE(q(res->body),
                     q(Json{{"ok", false}, {"message", message.toStdString()}}.dump()));
    }

    // A key given twice keeps its first place and its last value, as the JSON library has it.
    void repeatedKeysTakeTheLastValue() {
        // The wrong password comes first, so keeping the first value would give 401; a 200 means
        // that the second one was used.
        const auto res =
            postJson(*m_server, loginPath,
                     R"({"identifier":"demo","password":"errada","password":"correct horse"})");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
    }

    // The limit counts arrays and objects inside one another, not brackets inside strings.
    void bodyNestingIsCountedOutsideStrings_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        const auto levels = [](int n) { return QString::fromStdString(nested(n)); };
        // The surrounding object is a level too: 1 + 63 makes 64, the deepest body accepted, and
        // the next row reaches 65.
        QTest::newRow("64 levels") << "{\"a\":" + levels(63) + "}" << 200;
        QTest::newRow("65 levels") << "{\"a\":" + levels(64) + "}" << 422;
        QTest::newRow("65 objects")
            << QString("{\"a\":").repeated(65) + "1" + QString("}").repeated(65) << 422;
        QTest::newRow("brackets in a string") << "{\"a\":\"" + levels(100) + "\"}" << 200;
        // The string sent starts with \" and then has the brackets. Taking that quote for the end
        // of the string would count 100 levels and refuse the body.
        QTest::newRow("escaped quote in a string") << "{\"a\":\"\\\"" + levels(100) + "\"}" << 200;
        // The body sent is {"a":"\\","b":[[...]]}. The second backslash is itself escaped, so the
        // quote after it ends the string and the 64 arrays count, 65 levels with the object.
        // Taking that quote as escaped would shift where strings begin and end, hide the arrays
        // inside one and let the body through.
        QTest::newRow("escaped backslash ends the string")
            << "{\"a\":\"\\\\\",\"b\":" + levels(64) + "}" << 422;
    }
    void bodyNestingIsCountedOutsideStrings() {
        QFETCH(QString, body);
        QFETCH(int, status);
        // The echo endpoint is protected, so without a token the answer would be 401 whatever the
        // depth.
        const auto token = loginToken(*m_server, "demo", "correct horse");
        const auto res =
            postJson(*m_server, echoPath, body.toStdString(), {{"X-Trasvik-Token", token}});
        QVERIFY(res);
        QCOMPARE(res->status, status);
    }

private:
    // Declared before m_server so that it outlives it: members are destroyed in reverse order, and
    // the server works inside this folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxServer> m_server;
};

// Provides a main() with a core application and no GUI, enough for these tests. The .moc include
// that follows is needed because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(SandboxServerTest)
#include "SandboxServerTest.moc"
