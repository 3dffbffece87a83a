/*
 * Runs HttpClient over loopback connections and checks both sides of an exchange: what the caller
 * gets, as an HttpResponse or as the text of a Failure, and what the server recorded. Typically a
 * test queues answers on a ScriptedHttpServer in the order its requests will use them, runs the
 * coroutine to its end with awaitTask, then compares the recorded requests and connections.
 * Expected failures go through platformFailureOf, which turns the ending into one text to compare.
 * Several tests wait a moment before counting requests, so that a request sent a second time would
 * show.
 */
#include "service/HttpClient.h"
#include "service/ApiPayload.h"
#include "service/Failure.h"
#include "support/AwaitTask.h"
#include "support/LoopbackTls.h"
#include "support/ScriptedHttpServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <memory>
#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#endif

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;
using namespace std::chrono_literals;

namespace {

const HttpHeaders jsonHeaders{{"Content-Type", "application/json"}};

// The display text of the platform failure the call threw; a program failure or success
// shows up as a text that no expectation matches.
template <typename T> QString platformFailureOf(QCoro::Task<T> task) {
    try {
        // awaitTask lets the coroutine's exception through to here. Only Failure is caught: an
        // exception of another type leaves this function and fails the test by itself.
        awaitTask(std::move(task));
        return QStringLiteral("(no failure)");
    } catch (const Failure &failure) {
        // The prefix keeps a program failure from passing for a platform failure that has the same
        // display text.
        return failure.isProgramFailure() ? "(program) " + failure.displayText()
                                          : failure.displayText();
    }
}

// Awaits one request and notes how it ended; the test checks it once the request is over.
QCoro::Task<> noteEnding(QCoro::Task<HttpResponse> request, QString *ending) {
    try {
        // While this is suspended *ending stays empty, which the test reads as still pending. Only
        // the address of the string is kept, so the string has to outlive the coroutine.
        co_await std::move(request);
        *ending = QStringLiteral("(answered)");
    } catch (const Failure &failure) {
        *ending = failure.isProgramFailure() ? "(program) " + failure.displayText()
                                             : failure.displayText();
    }
}

} // namespace

// Qt Test runs these slots in the order they are declared. A slot whose name ends in _data fills
// the table for the slot with the same name before it, and QFETCH finds the columns by their text,
// so a rename has to reach both slots and both texts.
class HttpClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestIsSentOnceWhenTheServerCloses_data();
    void requestIsSentOnceWhenTheServerCloses();
    void requestIsWhatTheServiceSees();
    void answersReachTheCallerAsSent_data();
    void answersReachTheCallerAsSent();
    void timeoutBoundsTheWholeExchange();
    void transportFailuresHaveTexts();
    void certificatesAreVerified();
    void destroyingTheClientEndsPendingExchanges();
    void answersBeyondALimitEndTheExchange_data();
    void answersBeyondALimitEndTheExchange();
    // Stays last: it measures the peak memory of the whole process, so whatever the tests before
    // it used counts as well.
    void hugeErrorPageIsToldFromItsStart();
};

void HttpClientTest::requestIsSentOnceWhenTheServerCloses_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("keptAlive");
    // Both methods meet both kinds of connection, because a close on a kept-alive connection is
    // the case where HTTP clients commonly send a request again by themselves.
    QTest::newRow("POST, new connection") << QByteArray("POST") << false;
    QTest::newRow("POST, kept-alive connection") << QByteArray("POST") << true;
    QTest::newRow("GET, new connection") << QByteArray("GET") << false;
    QTest::newRow("GET, kept-alive connection") << QByteArray("GET") << true;
}

void HttpClientTest::requestIsSentOnceWhenTheServerCloses() {
    QFETCH(QByteArray, method);
    QFETCH(bool, keptAlive);
    ScriptedHttpServer server;
    HttpClient http;
    // The accented letter is one character but two bytes in UTF-8, so this body has 15 characters
    // and 16 bytes. A length counted in characters would cut the last brace off.
    const QByteArray body = QString::fromUtf8("{\"nome\":\"Jos\xC3\xA9\"}").toUtf8();
    auto send = [&](const QString &path) {
        return method == "POST" ? http.post(server.url(path), jsonHeaders, body)
                                : http.get(server.url(path));
    };
    // A first exchange that succeeds leaves an open connection behind, so the request under test
    // goes out on a connection already used once.
    if (keptAlive) {
        server.enqueue(Answer::json(200, "{\"ok\":true}"));
        QCOMPARE(awaitTask(send("/first")).status, 200);
    }
    // This answer goes to the request under test. If the client sent it again, the next answer
    // would turn the expected failure into a success, and the comparison below would fail.
    server.enqueue(Answer::closeWithoutAnswer());
    server.enqueue(Answer::json(200, "{\"ok\":true}")); // what a re-sent request would get

    QCOMPARE(platformFailureOf(send("/once")),
             QStringLiteral("A conexao com o servidor foi encerrada antes da resposta. A "
                            "requisicao nao foi repetida."));
    QTest::qWait(100); // a late re-send would arrive now
    // The kept-alive rows count the opening request too: /first and /once make 2, while a new
    // connection sees /once alone.
    QCOMPARE(server.requests().size(), keptAlive ? 2 : 1);
    // One connection in both cases: with keep-alive the second request has to reuse the first
    // one's connection, and a re-send after the close would need another.
    QCOMPARE(server.connectionCount(), 1);
    const auto &request = server.requests().last();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, "/once");
    if (method == "POST") {
        QCOMPARE(request.headers.value("content-type"), "application/json");
        QCOMPARE(request.body, body);
    }
}

void HttpClientTest::requestIsWhatTheServiceSees() {
    ScriptedHttpServer server;
    for (int i = 0; i < 3; ++i)
        server.enqueue(Answer::json(200, "{\"ok\":true}"));
    HttpClient http;
    // Large enough that the socket sends it over many writes; bytes that differ by position,
    // so that a piece sent twice or out of order shows.
    QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The letters run from a to w and repeat every 23 bytes. No power of two is a multiple of 23,
    // so a block of, say, 65536 bytes written at the wrong place does not line up with the pattern
    // and the comparison of the bodies fails.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char('a' + i % 23);
    // With a quote at each end the body is a valid JSON string, since the letters between need no
    // escaping.
    body.front() = '"';
    body.back() = '"';
    HttpHeaders headers = jsonHeaders;
    headers.append(qMakePair(QStringLiteral("X-Trasvik-Token"), QStringLiteral("abc")));
    const QString url = server.url("/api/base-import/caxtor/sales?x=1");
    awaitTask(http.post(url, headers, body));
    // The origin has no path at all; the request line still needs one, so the server is expected
    // to see "/".
    awaitTask(http.get(server.origin()));
    // A body built as a std::string goes out from where it lies, the same bytes.
    const std::string bodyText = body.toStdString();
    // bodyText is a named variable so that it outlives the sending: awaitTask returns only when
    // the exchange is over, and the bytes must stay in place until then.
    awaitTask(http.postText(url, headers, bodyText));

    QCOMPARE(server.requests().size(), 3);
    const auto &post = server.requests()[0];
    QCOMPARE(post.method, "POST");
    QCOMPARE(post.path, "/api/base-import/caxtor/sales?x=1");
    QCOMPARE(post.body, body);
    const QByteArray origin = server.origin().toLatin1();
    const QMap<QByteArray, QByteArray> postHeaders{
        {"host", origin.mid(origin.indexOf("://") + 3)},
        {"content-type", "application/json"},
        {"x-trasvik-token", "abc"},
        {"content-length", QByteArray::number(body.size())},
        {"connection", "Keep-Alive"},
        {"accept-language", "en-US,*"},
        {"user-agent", "Mozilla/5.0"}};
    // The whole map is compared, so a header added, dropped or changed by the client or by Qt
    // fails here, not just a wrong value in one of those listed.
    QCOMPARE(post.headers, postHeaders);

    const auto &get = server.requests()[1];
    QCOMPARE(get.method, "GET");
    QCOMPARE(get.path, "/");
    // A GET has no body, and must not announce one by a type or a length.
    QVERIFY(!get.headers.contains("content-type") && !get.headers.contains("content-length"));

    const auto &text = server.requests()[2];
    QCOMPARE(text.path, post.path);
    // The same map as for post(): the way the body is held in memory must not show in the headers,
    // Content-Length included.
    QCOMPARE(text.headers, postHeaders);
    QCOMPARE(text.body, body);
}

void HttpClientTest::answersReachTheCallerAsSent_data() {
    QTest::addColumn<bool>("isPost");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QByteArray>("body");

    // Carries a body of its own, so the rows also show that the redirect's body is delivered and
    // not thrown away.
    const QByteArray redirect = "HTTP/1.1 302 Found\r\nLocation: /login\r\nContent-Type: "
                                "text/html\r\nContent-Length: 5\r\n\r\nmoved";
    QTest::newRow("POST does not follow 302")
        << true << redirect << 302 << "/login" << QByteArray("moved");
    QTest::newRow("GET does not follow 302")
        << false << redirect << 302 << "/login" << QByteArray("moved");
    QTest::newRow("404 body is read")
        << false << Answer::http(404, "text/html", "<h1>Not Found</h1>").bytes << 404 << ""
        << QByteArray("<h1>Not Found</h1>");
    QTest::newRow("500 body is read") << true << Answer::json(500, "{\"ok\":false}").bytes << 500
                                      << "" << QByteArray("{\"ok\":false}");
    // The first chunk holds the 4 bytes {"ok and the second the 7 bytes ":true}, which join into
    // the 11 bytes expected. The extension after the second size and the trailer after the last
    // chunk must not end up in the body.
    QTest::newRow("chunked body")
        << true
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "4\r\n{\"ok\r\n7;x=1\r\n\":true}\r\n0\r\nX-Trailer: 1\r\n\r\n")
        << 200 << "" << QByteArray("{\"ok\":true}");
    // Both answers arrive as one run of bytes for one request. The 100 is only interim, so the
    // caller must get the 201 that follows it.
    QTest::newRow("interim answer skipped")
        << true << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") + Answer::json(201, "{}").bytes
        << 201 << "" << QByteArray("{}");
    // A 204 ends with its head although it gives no length. A reader that took the missing length
    // to mean "until the connection closes" would wait here.
    QTest::newRow("204 without body")
        << false << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204 << "" << QByteArray();
}

void HttpClientTest::answersReachTheCallerAsSent() {
    QFETCH(bool, isPost);
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, location);
    QFETCH(QByteArray, body);

    ScriptedHttpServer server;
    server.enqueue(Answer::raw(answer));
    HttpClient http;
    const HttpResponse response = isPost
                                      ? awaitTask(http.post(server.url("/api"), jsonHeaders, "{}"))
                                      : awaitTask(http.get(server.url("/api")));
    QCOMPARE(response.status, status);
    // A missing header is an empty optional; value_or makes it equal to the empty location of the
    // rows without a redirect.
    QCOMPARE(response.header("location").value_or(QString()), location);
    // Names are looked up in lower case only, so the capitalised form finds nothing, even in the
    // redirect rows whose answer spells it that way.
    QVERIFY(!response.header("Location"));
    QCOMPARE(response.body, body);
    QTest::qWait(50);
    // A followed redirect would have shown up as a second request, to /login.
    QCOMPARE(server.requests().size(), 1);
}

void HttpClientTest::timeoutBoundsTheWholeExchange() {
    ScriptedHttpServer server;
    // The head arrives at once, the rest too late: an inactivity time-out would not fire.
    const Answer late = Answer::json(200, "{\"ok\":true}").delayedBy(1500ms, 30);
    server.enqueue(late);
    // Meant for the second request below; the first one uses up the late answer even though its
    // caller has given up by then.
    server.enqueue(Answer::json(200, "{\"ok\":true}").delayedBy(200ms, 30));
    HttpClient http;

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(platformFailureOf(http.get(server.url("/trasvik.json"), {}, 300ms)),
             "Tempo esgotado aguardando resposta de " + server.url("/trasvik.json") + ".");
    // Well above the 300 ms time-out, to allow for a slow machine, but below the 1500 ms after
    // which the rest of the answer comes. Passing shows that the time-out ended the wait, not the
    // answer.
    QVERIFY2(clock.elapsed() < 1200, QByteArray::number(clock.elapsed()));

    // Within its time-out the same kind of slow answer arrives whole.
    const HttpResponse response = awaitTask(http.get(server.url("/trasvik.json"), {}, 2000ms));
    QCOMPARE(response.body, "{\"ok\":true}");
}

void HttpClientTest::transportFailuresHaveTexts() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    // Port 0 let the system choose a free port. It has to be read before close(), since a server
    // that is not listening reports port 0; after the close, a connection to it is refused.
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(closed.serverPort());
    closed.close();

    HttpClient http;
    const QString refused = platformFailureOf(http.post(refusedUrl, jsonHeaders, "{}"));
    // Only the start is compared: the reason after the colon is left open.
    QVERIFY2(refused.startsWith("Nao foi possivel conectar a " + refusedUrl + ": "),
             qPrintable(refused));
    // An address without scheme and host is turned down with its own text, which quotes the
    // address as it was given.
    QCOMPARE(platformFailureOf(http.post("/api/base-import/spreadsheet/login", jsonHeaders, "{}")),
             QStringLiteral("Endereco invalido para a requisicao: "
                            "\"/api/base-import/spreadsheet/login\"."));

    // An answer cut short by the server, and one that runs to the close of the connection.
    ScriptedHttpServer server;
    // Announces 10 bytes and delivers 5, so the close that follows leaves the answer incomplete.
    Answer cut = Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"ok\"");
    cut.closeAfter = true;
    server.enqueue(cut);
    // Has neither a length nor chunks, so here the close is what ends the body. The same event
    // that is a failure above is a normal end for this answer.
    Answer toClose = Answer::raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}");
    toClose.closeAfter = true;
    server.enqueue(toClose);
    const QString url = server.url("/api");
    QCOMPARE(platformFailureOf(http.post(url, jsonHeaders, "{}")),
             "A conexao com " + url + " foi encerrada antes da resposta completa.");
    QCOMPARE(awaitTask(http.post(url, jsonHeaders, "{}")).body, "{}");
    // One request per call. Had the cut answer led to a re-send, that would have taken the second
    // answer and no failure would have been reported.
    QCOMPARE(server.requests().size(), 2);
}

void HttpClientTest::certificatesAreVerified() {
    ScriptedHttpServer server(ScriptedHttpServer::Tls);
    // One answer is enough for two clients: the first gives up during the TLS handshake, before it
    // sends a request, so the answer is still queued for the second.
    server.enqueue(Answer::json(200, "{\"ok\":true}"));
    const QString url = server.url("/trasvik.json");

    HttpClient untrusting;
    const QString failure = platformFailureOf(untrusting.get(url));
    QVERIFY2(failure.startsWith("Falha na conexao segura com " + url + ": "), qPrintable(failure));

    HttpClient trusting;
    // Set before the first request, so that the handshake already uses it.
    trusting.setSslConfiguration(test_support::loopbackClientTls());
    QCOMPARE(awaitTask(trusting.get(url)).body, "{\"ok\":true}");
    QCOMPARE(server.requests().size(), 1);
}

void HttpClientTest::destroyingTheClientEndsPendingExchanges() {
    QTcpServer silent; // takes connections and never answers
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/api").arg(silent.serverPort());

    auto http = std::make_unique<HttpClient>();
    // Declared before the two coroutines that write to them, so that they are destroyed after
    // them.
    QString getEnding, postEnding;
    // QCoro tasks start running when they are called, so the request is under way before anything
    // awaits it. The long time-out keeps it from ending the wait before the client is destroyed.
    QCoro::Task<> get = noteEnding(http->get(url, {}, 60s), &getEnding);
    QCoro::Task<> post = noteEnding(http->post(url, jsonHeaders, "{}"), &postEnding);
    QTRY_VERIFY(silent.hasPendingConnections());
    QTest::qWait(100); // both requests are on the wire and waiting
    QVERIFY(getEnding.isEmpty() && postEnding.isEmpty());

    http.reset();
    // The awaiting coroutines resumed inside the destructor, with the failure.
    const QString cancelled =
        QStringLiteral("Requisicao cancelada: o programa esta sendo fechado.");
    // No event loop runs between reset() and this line, so a failure delivered later through the
    // loop would leave the texts empty and fail here.
    QCOMPARE(getEnding, cancelled);
    QCOMPARE(postEnding, cancelled);
    QVERIFY(get.isReady() && post.isReady());
}

void HttpClientTest::answersBeyondALimitEndTheExchange_data() {
    QTest::addColumn<bool>("isPost");
    QTest::addColumn<qint64>("bodyLimit");
    QTest::addColumn<QByteArray>("head");     // sent at once
    QTest::addColumn<QByteArray>("repeated"); // then this, over and over, as fast as it is read
    QTest::addColumn<QString>("failure");     // %1 stands for the request's address

    const qint64 service = HttpResponseLimits::serviceBody;
    const qint64 manifest = 1024 * 1024; // what the update check allows
    const QString body = "A resposta de %1 passa do limite de %2; a requisicao nao foi repetida.";
    // Both places are filled in one pass, with %1 replaced by itself. That leaves %1 open for the
    // address, which is known only once the test's server is running.
    const QString serviceBody = body.arg("%1", "256 MB");
    const QString manifestBody = body.arg("%1", "1 MB");
    const QString head = QStringLiteral("O cabecalho da resposta de %1 passa do limite de 1 MB; a "
                                        "requisicao nao foi repetida.");
    const QString line = QStringLiteral("Uma linha da resposta de %1 passa do limite de 64 KB; a "
                                        "requisicao nao foi repetida.");
    // Stops before the blank line that ends a head, so that a row can add its own headers or leave
    // the head unfinished.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // The size is hexadecimal: 10000 is 65536 bytes. Sixteen such chunks fill the 1 MB of the
    // update check exactly, and the seventeenth goes past it.
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";

    // A size announced in the head is refused at once, before any body byte.
    QTest::newRow("Content-Length 10^12")
        << true << service << ok + "Content-Length: 1000000000000\r\n\r\n{" << QByteArray()
        << serviceBody;
    // The largest value a signed 64-bit number holds: adding anything to it before comparing would
    // overflow.
    QTest::newRow("Content-Length 2^63-1, update check")
        << false << manifest << ok + "Content-Length: 9223372036854775807\r\n\r\n{" << QByteArray()
        << manifestBody;
    // This is 2^64. Cut down to 64 bits it would become 0 and the answer would look complete and
    // empty, so it has to count as too large.
    QTest::newRow("Content-Length past 64 bits")
        << true << service << ok + "Content-Length: 18446744073709551616\r\n\r\n"
        << QByteArray() << serviceBody;
    QTest::newRow("manifest of 2 MB") << false << manifest << ok + "Content-Length: 2097152\r\n\r\n"
                                      << QByteArray(" ") << manifestBody;
    // One more than a signed 64-bit number holds; read as such it would be negative and slip under
    // a plain "greater than" comparison.
    QTest::newRow("chunk size 2^63") << true << service << chunked + "8000000000000000\r\n"
                                     << QByteArray() << serviceBody;
    // What arrives is counted as it arrives.
    QTest::newRow("endless chunked body") << true << service << chunked << chunk << serviceBody;
    QTest::newRow("endless chunked body, update check")
        << false << manifest << chunked << chunk << manifestBody;
    QTest::newRow("endless body to the close of the connection")
        << false << manifest << ok + "\r\n"
        << QByteArray(4096, 'x') << manifestBody;
    // Each line has 112 bytes, far below the line limit, so it is the sum that has to be caught: 1
    // MB is passed after some 9400 lines.
    QTest::newRow("endless header lines")
        << true << service << ok << "X-Filler: " + QByteArray(100, 'a') + "\r\n"
        << head;
    // Each interim answer is a complete head of 25 bytes. The limit is reached only if the count
    // goes on from one head to the next.
    QTest::newRow("endless interim answers")
        << true << service << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << head;
    // Trailer lines come after the body but are counted with the head, so the head's text is
    // expected and not the body's.
    QTest::newRow("endless trailer") << true << service << chunked + "0\r\n"
                                     << QByteArray("X-Trailer: 1\r\n") << head;
    // No line end ever comes. The line limit of 64 KB is reached long before the 1 MB for the
    // head, so the line's text is the one to expect.
    QTest::newRow("endless header line")
        << true << service << ok + "X-Filler: " << QByteArray(1024, 'a') << line;
    // The number grows far beyond any size, but its line never ends, so it is reported as a line
    // too long and not as a body too large.
    QTest::newRow("endless chunk size line")
        << true << service << chunked + "1" << QByteArray(1024, '0') << line;
}

void HttpClientTest::answersBeyondALimitEndTheExchange() {
    QFETCH(bool, isPost);
    QFETCH(qint64, bodyLimit);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, repeated);
    QFETCH(QString, failure);

    ScriptedHttpServer server;
    // More than any limit: as good as endless here.
    server.enqueue(Answer::streamed(head, repeated, 600LL * 1024 * 1024));
    HttpClient http;
    const QString url = server.url("/api");
    // The body limit is the last argument of both calls; get() has a time-out before it, and
    // std::nullopt stands there for none given.
    QCOMPARE(platformFailureOf(isPost ? http.post(url, jsonHeaders, "{}", bodyLimit)
                                      : http.get(url, {}, std::nullopt, bodyLimit)),
             failure.arg(url));
    QTest::qWait(50); // a re-sent request would arrive now
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.connectionCount(), 1);
}

// The technical-answer text of a 200 MB error page comes from its first bytes, without the
// body being split into words (that took 21 times the body, over 4 GB).
void HttpClientTest::hugeErrorPageIsToldFromItsStart() {
    const QByteArray line = "PHP Fatal error:  Allowed memory size exhausted in "
                            "/var/www/app/Http/Controllers/ImportController.php on line 42\n";
    // Below the 256 MB allowed for a service answer, so the page arrives whole and the test is
    // about how it is read, not about the limit.
    const qint64 size = 200LL * 1024 * 1024;
    ScriptedHttpServer server;
    server.enqueue(Answer::streamed("HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\n"
                                    "Content-Length: " +
                                        QByteArray::number(size) + "\r\n\r\n",
                                    line, size));
    HttpClient http;
    HttpResponse response = awaitTask(http.post(server.url("/api"), jsonHeaders, "{}"));
    QCOMPARE(response.body.size(), size);

    QString words;
    // Builds the expected start of the text: simplified() merges the double blank and drops the
    // line end, and one blank joins the lines. Each round adds 112 characters, so 224 is still too
    // short and the third round gives 336, enough for the 240 taken below.
    while (words.size() <= 240)
        words += QString::fromLatin1(line).simplified() + ' ';
    QString failure;
    // If nothing is thrown the text stays empty and the comparison below fails.
    try {
        decodeApiPayload(response);
    } catch (const Failure &caught) {
        failure = caught.displayText();
    }
    QCOMPARE(failure, "Exception: A API retornou uma mensagem tecnica em vez de JSON: " +
                          words.left(240) + "...");
#if defined(Q_OS_LINUX) && !defined(__SANITIZE_ADDRESS__)
    // The body itself, and little more, at the peak (the program's goal is under 600 MB).
    rusage usage{};
    // Linux gives ru_maxrss in kilobytes, so 600 * 1024 stands for 600 MB. AddressSanitizer builds
    // are left out because its own bookkeeping memory would be counted too.
    getrusage(RUSAGE_SELF, &usage);
    QVERIFY2(usage.ru_maxrss < 600 * 1024, QByteArray::number(qint64(usage.ru_maxrss)));
#endif
}

QTEST_GUILESS_MAIN(HttpClientTest)
#include "HttpClientTest.moc"
