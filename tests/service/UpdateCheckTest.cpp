/*
 * Runs the mandatory-update check against a scripted local HTTP server and compares what comes out
 * as text. Each gate case queues one complete answer, awaits fetchMandatoryUpdate and folds its
 * result into a single string: no update, an update with its two build numbers, or a thrown
 * Failure of either kind. The other tests look at the fields of one update, at the time-out, and
 * at how updateHostName shortens an origin. The server must have its answer queued before the
 * fetch starts.
 */
#include "service/UpdateCheck.h"
#include "service/Failure.h"
#include "support/AwaitTask.h"
#include "support/ScriptedHttpServer.h"

#include <QTest>
#include <limits>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;
using namespace std::chrono_literals;

class UpdateCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gateDecision_data();
    void gateDecision();
    void manifestFields();
    void noAnswerWithinTheTimeOut();
    void hostName_data();
    void hostName();
};

// The rows presuppose a running build of 10: a manifest at 10 passes and one at 11 blocks. With
// another build number the expected outcomes change.
void UpdateCheckTest::gateDecision_data() {
    QTest::addColumn<QByteArray>("answer");
    // "pass", "blocks <build>/<minBuild>", or the failure as "program: ..." / "platform: ...".
    QTest::addColumn<QString>("outcome");

    // Puts the fields after a fixed version, so they must not be empty: "build":10 becomes
    // {"version":"0.3.0","build":10}. The result is the whole HTTP response, head included,
    // because gateDecision sends it raw.
    auto manifest = [](const QByteArray &fields) {
        return Answer::json(200, "{\"version\":\"0.3.0\"," + fields + "}").bytes;
    };
    QTest::newRow("build 10") << manifest("\"build\":10,\"min_build\":10") << "pass";
    QTest::newRow("build 11") << manifest("\"build\":11,\"min_build\":0") << "blocks 11/0";
    QTest::newRow("build as text \"11\"") << manifest("\"build\":\"11\"") << "blocks 11/0";
    // min_build blocks by itself, even though build 9 is older than the running one.
    QTest::newRow("min_build 11") << manifest("\"build\":9,\"min_build\":11") << "blocks 9/11";
    // Cutting 11.5 down to 11 would block, so a pass shows that fractions are not truncated.
    QTest::newRow("build 11.5 counts as 0") << manifest("\"build\":11.5") << "pass";
    QTest::newRow("build \"abc\" counts as 0") << manifest("\"build\":\"abc\"") << "pass";
    // A whole number past the 64-bit range is newer than any build, never 0.
    const QString beyond = QString::number(std::numeric_limits<qint64>::max());
    QTest::newRow("build 2^63") << manifest("\"build\":9223372036854775808")
                                << "blocks " + beyond + "/0";
    // 2^64 wraps to 0 in 64-bit arithmetic and would pass; the expected block shows the value is
    // held at the maximum instead.
    QTest::newRow("build 2^64") << manifest("\"build\":18446744073709551616")
                                << "blocks " + beyond + "/0";
    QTest::newRow("min_build of 30 digits")
        << manifest("\"build\":10,\"min_build\":123456789012345678901234567890")
        << "blocks 10/" + beyond;
    QTest::newRow("build as text \"18446744073709551616\"")
        << manifest("\"build\":\"18446744073709551616\"") << "blocks " + beyond + "/0";
    // The largest value that fits, so it arrives exactly and not by clamping, with the same
    // expected text.
    QTest::newRow("build 2^63 - 1")
        << manifest("\"build\":9223372036854775807") << "blocks " + beyond + "/0";
    // Below the range the value goes to 0, not to the maximum, so it cannot block.
    QTest::newRow("build -2^64 counts as 0")
        << manifest("\"build\":-18446744073709551616") << "pass";
    QTest::newRow("build 1e300 past the range")
        << manifest("\"build\":1e300") << "blocks " + beyond + "/0";
    QTest::newRow("build \"000\" counts as 0") << manifest("\"build\":\"000\"") << "pass";
    QTest::newRow("404 HTML page")
        << Answer::http(404, "text/html; charset=utf-8",
                        "<html><body><h1>404 Not Found</h1><p>nginx</p></body></html>")
               .bytes
        << "program: Exception: A API retornou uma mensagem tecnica em vez de JSON: 404 Not "
           "Found nginx";
    // The body's own message is not shown; the failure names just the status.
    QTest::newRow("404 JSON object") << Answer::json(404, "{\"message\":\"sem manifesto\"}").bytes
                                     << "program: Exception: HTTP 404";
    // The update host's answer may hold 1 MB, far above a manifest; beyond it the check fails
    // at once instead of holding what is sent (a size of 10^12 once ended the program).
    const QString tooLarge = "platform: A resposta de %1 passa do limite de 1 MB; a requisicao nao "
                             "foi repetida.";
    // A single body byte follows the head, so the failure has to come from the announced length.
    QTest::newRow("Content-Length 10^12")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n{") << tooLarge;
    // Valid JSON whose body really is that long, so its size is the one reason to fail.
    QTest::newRow("manifest of 2 MB")
        << Answer::json(200, "{\"notes\":\"" + QByteArray(2 * 1024 * 1024, 'a') + "\"}").bytes
        << tooLarge;
    QTest::newRow("JSON array")
        << Answer::json(200, "[]").bytes
        << "program: Exception: A API retornou JSON, mas nao no formato esperado. HTTP 200, "
           "application/json. Tipo: lista. Corpo: []";
}

void UpdateCheckTest::gateDecision() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    ScriptedHttpServer server;
    server.enqueue(Answer::raw(answer));
    HttpClient http;

    QString actual;
    try {
        // No value means that nothing blocks; a value carries both numbers, which "blocks 11/0"
        // shows in the order build, minBuild.
        const auto update = awaitTask(fetchMandatoryUpdate(http, server.origin(), 2000ms));
        actual = update ? QStringLiteral("blocks %1/%2").arg(update->build).arg(update->minBuild)
                        : QStringLiteral("pass");
    } catch (const Failure &failure) {
        actual = (failure.isProgramFailure() ? "program: " : "platform: ") + failure.displayText();
    }
    // The server's address is known only at run time, so %1 is filled in here; outcomes without %1
    // stay as they are.
    QCOMPARE(actual, QString(outcome).replace("%1", server.url("/trasvik.json")));
    // One request even after a failure: nothing is retried.
    QCOMPARE(server.requests().size(), 1);
    const auto &request = server.requests().first();
    QCOMPARE(request.method, "GET");
    QCOMPARE(request.path, "/trasvik.json");
    QVERIFY(!request.headers.contains("content-type"));
}

// An explicit null min_build reads as 0 and an absent download address as an empty string; neither
// makes the fetch fail.
void UpdateCheckTest::manifestFields() {
    ScriptedHttpServer server;
    server.enqueue(Answer::json(200, "{\"version\":\"0.3.0\",\"build\":12,\"min_build\":null,"
                                     "\"notes\":\"Corrige a importacao.\"}"));
    HttpClient http;

    const auto update = awaitTask(fetchMandatoryUpdate(http, server.origin(), 2000ms));
    QVERIFY(update);
    QCOMPARE(update->version, "0.3.0");
    QCOMPARE(update->build, 12);
    QCOMPARE(update->minBuild, 0);
    QCOMPARE(update->downloadUrl, QString()); // the download button stays disabled
    QCOMPARE(update->notes, "Corrige a importacao.");
}

void UpdateCheckTest::noAnswerWithinTheTimeOut() {
    ScriptedHttpServer server;
    // The answer comes after 1000 ms against a limit of 200 ms, which leaves a wide margin on a
    // slow machine.
    server.enqueue(Answer::json(200, "{\"build\":10}").delayedBy(1000ms));
    HttpClient http;
    try {
        awaitTask(fetchMandatoryUpdate(http, server.origin(), 200ms));
        // Reached only if nothing was thrown; without it a fetch that succeeds would let the test
        // pass.
        QFAIL("no time-out");
    } catch (const Failure &failure) {
        QVERIFY(!failure.isProgramFailure());
        QCOMPARE(failure.displayText(),
                 "Tempo esgotado aguardando resposta de " + server.url("/trasvik.json") + ".");
    }
}

// The scheme goes and a port stays only where the origin names one: no default 443 is added.
void UpdateCheckTest::hostName_data() {
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("name");
    QTest::newRow("with port") << "https://updates.trasvik.test:8443"
                               << "updates.trasvik.test:8443";
    QTest::newRow("loopback") << "http://127.0.0.1:8765"
                              << "127.0.0.1:8765";
    QTest::newRow("without port") << "https://updates.trasvik.test"
                                  << "updates.trasvik.test";
}

void UpdateCheckTest::hostName() {
    QFETCH(QString, origin);
    QFETCH(QString, name);
    QCOMPARE(updateHostName(origin), name);
}

QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "UpdateCheckTest.moc"
