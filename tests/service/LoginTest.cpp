/*
 * Feeds requestLogin one scripted answer per data row and checks both what it makes of the answer
 * and what it sent. A session and a failure are folded into one text, so a single outcome column
 * covers both. Each row gets its own server and client and shares no state with the others.
 */
#include "service/Login.h"
#include "service/Failure.h"
#include "support/AwaitTask.h"
#include "support/ScriptedHttpServer.h"

#include <QTest>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;

// Odd answers of the login call; the happy path against the stand-in service is tested with
// the home screen.
class LoginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sessionOrFailure_data();
    void sessionOrFailure();
};

void LoginTest::sessionOrFailure_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("payload");
    // "token|userName" of the session, or the failure's display text.
    QTest::addColumn<QString>("outcome");

    const QString noToken = "Exception: Login aprovado, mas a API nao retornou token.";
    QTest::newRow("approved") << 200
                              << QByteArray("{\"ok\":true,\"token\":\"t-1\",\"user\":{\"name\":"
                                            "\"Ana Lima\"}}")
                              << "t-1|Ana Lima";
    // Only a JSON true approves the login. The text "true" is a refusal even with a token present;
    // the message from the answer is then shown, or "Login invalido" if there is none.
    QTest::newRow("ok as text, with message")
        << 200 << QByteArray("{\"ok\":\"true\",\"token\":\"t-1\",\"message\":\"Senha incorreta\"}")
        << "Exception: Senha incorreta";
    QTest::newRow("ok as text, no message")
        << 200 << QByteArray("{\"ok\":\"true\",\"token\":\"t-1\"}") << "Exception: Login invalido";
    // The HTTP status outweighs the body: ok and token are both there, yet a 401 is refused.
    QTest::newRow("401 with ok true")
        << 401 << QByteArray("{\"ok\":true,\"token\":\"t-1\"}") << "Exception: Login invalido";
    QTest::newRow("missing token") << 200 << QByteArray("{\"ok\":true}") << noToken;
    QTest::newRow("null token") << 200 << QByteArray("{\"ok\":true,\"token\":null}") << noToken;
    QTest::newRow("empty token") << 200 << QByteArray("{\"ok\":true,\"token\":\"\"}") << noToken;
    // A number is accepted as token and turned into text. With no user in the answer, the
    // identifier that was typed becomes the user name.
    QTest::newRow("numeric token")
        << 200 << QByteArray("{\"ok\":true,\"token\":12345}") << "12345|ana@loja";
    QTest::newRow("missing user") << 200 << QByteArray("{\"ok\":true,\"token\":\"t\"}")
                                  << "t|ana@loja";
    QTest::newRow("user not an object")
        << 200 << QByteArray("{\"ok\":true,\"token\":\"t\",\"user\":\"Ana\"}") << "t|ana@loja";
    QTest::newRow("null name") << 200
                               << QByteArray(
                                      "{\"ok\":true,\"token\":\"t\",\"user\":{\"name\":null}}")
                               << "t|ana@loja";
    // An empty name is still a text, so it is kept and the outcome ends at the bar. A null name
    // falls back to the identifier.
    QTest::newRow("empty name") << 200
                                << QByteArray(
                                       "{\"ok\":true,\"token\":\"t\",\"user\":{\"name\":\"\"}}")
                                << "t|";
}

void LoginTest::sessionOrFailure() {
    QFETCH(int, status);
    QFETCH(QByteArray, payload);
    QFETCH(QString, outcome);
    ScriptedHttpServer server;
    server.enqueue(Answer::json(status, payload));
    HttpClient http;

    QString actual;
    try {
        // The address carries spaces and a final slash that must be gone from serviceUrl. The
        // spaces around the password belong to it and must survive.
        const TrasvikSession session = awaitTask(
            requestLogin(http, "  " + server.origin() + "/ ", "ana@loja", QString(" s3nh\u00e2 ")));
        QCOMPARE(session.serviceUrl, server.origin());
        actual = session.token + "|" + session.userName;
    } catch (const Failure &failure) {
        // A refused login is a program failure, unlike a lost connection.
        QVERIFY(failure.isProgramFailure());
        actual = failure.displayText();
    }
    QCOMPARE(actual, outcome);

    QCOMPARE(server.requests().size(), 1);
    const auto &request = server.requests().first();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/api/base-import/spreadsheet/login");
    QCOMPARE(request.headers.value("content-type"), "application/json");
    // Compared byte by byte, so field order, the spaces in the password and its UTF-8 form (C3 A2)
    // all count.
    QCOMPARE(request.body, "{\"identifier\":\"ana@loja\",\"password\":\" s3nh\xC3\xA2 \"}");
}

QTEST_GUILESS_MAIN(LoginTest)
#include "LoginTest.moc"
