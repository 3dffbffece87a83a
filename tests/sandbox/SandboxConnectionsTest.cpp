// What a connection may cost the stand-in: bodies bounded before they are read, heads and idle
// connections with deadlines, request headers taken as sent. Raw sockets, since these are
// requests an ordinary client does not make.
#include "Envelope.h"
#include "SandboxServer.h"
#include "SandboxTestSupport.h"
#include "TokenCheck.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <memory>
#include <vector>

using sandbox::Json;

namespace {

constexpr const char *loginPath = "/api/base-import/spreadsheet/login";
// Both limits are given to the server in init(). The rows further down step one byte over them:
// 1025 bytes for the login, 8193 for the echo endpoint.
constexpr std::size_t loginLimit = 1024;
constexpr std::size_t bodyLimit = 8192;

// {"identifier":"demo","password":"correct horse"}, gzip-compressed.
const QByteArray gzipLogin = QByteArray::fromRawData(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\xca\x4c\x49\xcd\x2b\xc9\x4c\xcb\x4c\x2d\x52"
    "\xb2\x52\x4a\x49\xcd\xcd\x57\xd2\x51\x2a\x48\x2c\x2e\x2e\xcf\x2f\x4a\x01\x8a\x24\xe7\x17\x15"
    "\xa5\x26\x97\x28\x64\xe4\x17\x15\xa7\x2a\xd5\x02\x00\xf7\x79\xdc\xfa\x30\x00\x00\x00",
    67);

// One connection that sends exactly the bytes it is given.
class RawConnection {
public:
    // Waits up to five seconds for the connection and reports no failure itself, so a test that
    // depends on it asks connected(). No event loop runs during a test; the waitFor calls here and
    // below are what drive the socket.
    explicit RawConnection(int port) {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        m_socket.waitForConnected(5000);
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes) {
        m_socket.write(bytes);
        // write() only queues the bytes, so this loop pushes them out before returning. It also
        // ends when a wait fails, as when the server has already answered and closed, so a refused
        // body does not hang the test.
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(5000)) {
        }
    }
    // The status of the next answer (its whole body read), 0 when none comes within ms.
    int answerStatus(int ms = 5000) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // Bytes pile up in m_received until an empty line ends the head. The body must then be
            // complete too, or the loop goes back to reading.
            const auto headEnd = m_received.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                // Lower-casing the copy makes the header search independent of case. The offset 15
                // below is the length of "content-length:", and a head without that header counts
                // as having an empty body.
                const auto head = m_received.left(headEnd).toLower();
                const auto at = head.indexOf("content-length:");
                const int length =
                    at < 0 ? 0 : head.mid(at + 15).split('\r').first().trimmed().toInt();
                if (m_received.size() >= headEnd + 4 + length) {
                    m_lastBody = m_received.mid(headEnd + 4, length);
                    // "HTTP/1.1 " is nine characters, so in "HTTP/1.1 413 ..." the three from
                    // index 9 give 413.
                    const int status = m_received.mid(9, 3).toInt();
                    // Removes just this answer; bytes that arrived after it stay buffered for the
                    // next call.
                    m_received.remove(0, headEnd + 4 + length);
                    return status;
                }
            }
            if (timer.elapsed() > ms || !readSome(int(ms - timer.elapsed())))
                return 0;
        }
    }
    QByteArray lastBody() const { return m_lastBody; }
    // Whether the stand-in closes the connection within ms.
    bool closedWithin(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            // A failed read can mean a timeout or a closed connection, and the socket state tells
            // them apart. Data that arrives before the close is still collected in m_received, so
            // an answer followed by a close counts as closed once it has been drained.
            if (!readSome(int(ms - timer.elapsed())) &&
                m_socket.state() != QAbstractSocket::ConnectedState)
                return true;
        }
        return false;
    }

private:
    bool readSome(int ms) {
        // Qt takes a timeout of -1 as "wait without limit", so the remaining time, which may have
        // run down to zero or below, is raised to at least 1 ms.
        if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(std::max(ms, 1)))
            return false;
        m_received += m_socket.readAll();
        return true;
    }
    QTcpSocket m_socket;
    QByteArray m_received;
    QByteArray m_lastBody;
};

// Splits the body into HTTP chunks of at most 1000 bytes, each preceded by its size in
// hexadecimal. A body of 1025 bytes becomes chunks "3e8" and "19", followed by the closing "0"
// chunk; an empty body gives just that closing chunk.
QByteArray chunked(const QByteArray &body) {
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 1000) {
        const auto piece = body.mid(at, 1000);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

class SandboxConnectionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so a row starts with its own
    // server, folder and token. The short timeouts keep the slow-client tests quick, and keepAlive
    // must be on for the idle test to have a connection left to watch.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        auto options = optionsIn(*m_dir);
        options.keepAlive = true;
        options.maxLoginBodyBytes = loginLimit;
        options.maxBodyBytes = bodyLimit;
        options.headTimeoutMs = 300;
        options.idleTimeoutMs = 300;
        m_server = std::make_unique<SandboxServer>(options);
        addEchoEndpoint(*m_server);
        QVERIFY(m_server->start() > 0);
        httplib::Client client(m_server->baseUrl());
        const auto res = client.Post(
            loginPath, R"({"identifier":"demo","password":"correct horse"})", "application/json");
        QVERIFY(res && res->status == 200);
        m_token = QByteArray::fromStdString(Json::parse(res->body).at("token").get<std::string>());
    }
    void cleanup() {
        // The server goes before its directory, because QTemporaryDir deletes the folder when it
        // is destroyed.
        m_server.reset();
        m_dir.reset();
    }

    // A body is refused by its declared or decoded size, or its encoding, before more of it is
    // held; without a token nothing of it is read. "head only" rows never send the body: an
    // answer proves the stand-in did not wait for it.
    void bodiesAreBoundedBeforeTheyAreRead_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray above(bodyLimit + 1, ' ');
        // Six characters open the object and two close it, so with 8182 times 'x' the body is 8190
        // bytes: valid JSON, just under the limit of 8192.
        const QByteArray within = "{\"a\":\"" + QByteArray(bodyLimit - 10, 'x') + "\"}";
        const auto length = [](std::size_t n) {
            // The cast picks one overload of number(), whatever integer type size_t is on the
            // platform.
            return "Content-Length: " + QByteArray::number(qulonglong(n)) + "\r\n";
        };
        const QByteArray isChunked = "Transfer-Encoding: chunked\r\n";
        // The compressed size, 67 bytes, is far below both limits, so a 415 in the rows using it
        // comes from the encoding and not from the length.
        const QByteArray gzipLength = length(std::size_t(gzipLogin.size()));

        QTest::newRow("login, length above its limit, head only")
            << QByteArray(loginPath) << false << length(loginLimit + 1) << QByteArray() << 413;
        QTest::newRow("login, chunked above its limit")
            << QByteArray(loginPath) << false << isChunked
            << chunked(QByteArray(loginLimit + 1, ' ')) << 413;
        QTest::newRow("login, gzip")
            << QByteArray(loginPath) << false << "Content-Encoding: gzip\r\n" + gzipLength
            << gzipLogin << 415;
        QTest::newRow("login, deflate")
            << QByteArray(loginPath) << false << "Content-Encoding: deflate\r\n" + gzipLength
            << gzipLogin << 415;
        // The declared length is exactly the limit and so acceptable; the missing token is the
        // reason for the refusal.
        QTest::newRow("no token, head only")
            << QByteArray(echoPath) << false << length(bodyLimit) << QByteArray() << 401;
        // Announces chunks but sends none, so a server that waited for the first chunk before
        // checking the token would not answer in time.
        QTest::newRow("no token, chunked, head only")
            << QByteArray(echoPath) << false << isChunked << QByteArray() << 401;
        QTest::newRow("token, length above the limit, head only")
            << QByteArray(echoPath) << true << length(bodyLimit + 1) << QByteArray() << 413;
        QTest::newRow("token, chunked above the limit")
            << QByteArray(echoPath) << true << isChunked << chunked(above) << 413;
        QTest::newRow("token, gzip")
            << QByteArray(echoPath) << true << "Content-Encoding: gzip\r\n" + gzipLength
            << gzipLogin << 415;
        QTest::newRow("unknown route, head only") << QByteArray("/api/base-import/nothing") << true
                                                  << length(bodyLimit) << QByteArray() << 404;
        QTest::newRow("unknown route, chunked, head only")
            << QByteArray("/nothing") << false << isChunked << QByteArray() << 404;
        QTest::newRow("token, chunked within the limit")
            << QByteArray(echoPath) << true << isChunked << chunked(within) << 200;
        // "identity" means no encoding at all, so the header's mere presence must not lead to a
        // 415.
        QTest::newRow("token, identity encoding, within the limit")
            << QByteArray(echoPath) << true
            << "Content-Encoding: identity\r\n" + length(within.size()) << within << 200;
    }
    void bodiesAreBoundedBeforeTheyAreRead() {
        QFETCH(QByteArray, path);
        QFETCH(bool, withToken);
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        RawConnection connection(m_server->port());
        QVERIFY(connection.connected());
        // The entries in headers bring their own line ends, so the single "\r\n" after them is the
        // empty line that closes the head.
        connection.send("POST " + path +
                        " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
                        (withToken ? "X-Trasvik-Token: " + m_token + "\r\n" : QByteArray()) +
                        headers + "\r\n" + body);
        QCOMPARE(connection.answerStatus(), status);
        // Parsing is told not to throw on bad JSON. The default of true for "ok" makes an error
        // answer that lacks the key fail the comparison.
        const auto answer = Json::parse(connection.lastBody().toStdString(), nullptr, false);
        if (status != 200)
            QCOMPARE(answer.value("ok", true), false);
    }

    // Thirty connections that send nothing and thirty that stopped in the middle of a head are
    // more than the library's own workers; a normal request is still answered.
    void slowAndIdleClientsDoNotHoldOthers() {
        // The vector keeps the sixty sockets open until the test ends. They are held by pointer
        // because a QTcpSocket can be neither copied nor moved.
        std::vector<std::unique_ptr<RawConnection>> pests;
        for (int i = 0; i < 60; ++i) {
            pests.push_back(std::make_unique<RawConnection>(m_server->port()));
            if (i % 2)
                pests.back()->send("POST /api/base-import/batches HTTP/1.1\r\nHost");
        }
        httplib::Client client(m_server->baseUrl());
        // Bounds the wait: if the other connections held up the server, the result would be empty
        // and the test would fail after about three seconds.
        client.set_read_timeout(3, 0);
        const auto res = client.Get("/trasvik.json");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
    }

    // A head sent a byte at a time ends at the head's deadline, however steady the bytes.
    void aSlowHeadIsCutOff() {
        RawConnection connection(m_server->port());
        // The head is 112 bytes, and with up to 50 ms after each it would take over five seconds
        // to send. The gaps stay well below the 300 ms deadline, so a timeout that restarted with
        // every byte would not fire; one for the whole head does.
        const QByteArray head =
            "GET /trasvik.json HTTP/1.1\r\nHost: x\r\nX-Padding: " + QByteArray(60, 'a') +
            "\r\n\r\n";
        bool closed = false;
        for (qsizetype i = 0; i < head.size() && !closed; ++i) {
            connection.send(head.mid(i, 1));
            closed = connection.closedWithin(50);
        }
        QVERIFY(closed);
    }

    // A kept-alive connection without a further request is closed after the idle timeout.
    void anIdleConnectionIsClosed() {
        RawConnection connection(m_server->port());
        connection.send("GET /trasvik.json HTTP/1.1\r\nHost: x\r\n\r\n");
        // The answer is read to its end first, so the time measured next covers a connection with
        // no request in progress.
        QCOMPARE(connection.answerStatus(), 200);
        QVERIFY(connection.closedWithin(3000));
    }

    // The token headers count as the bytes sent: no percent-decoding, nothing after a NUL.
    void tokenHeadersAreTakenAsSent_data() {
        QTest::addColumn<QByteArray>("header"); // {t} stands for the token
        QTest::addColumn<int>("status");
        QTest::newRow("as issued") << QByteArray("X-Trasvik-Token: {t}") << 200;
        QTest::newRow("blanks around") << QByteArray("X-Trasvik-Token:   {t}  ") << 200;
        QTest::newRow("bearer") << QByteArray("Authorization: Bearer {t}") << 200;
        QTest::newRow("spreadsheet header") << QByteArray("X-Spreadsheet-Import-Token: {t}") << 200;
        QTest::newRow("%00 and more") << QByteArray("X-Trasvik-Token: {t}%00anything") << 401;
        // The length is explicit because the text holds a NUL, where a plain C string would end:
        // 20 bytes up to "{t}", the NUL, and 8 for "anything" make 29.
        QTest::newRow("raw NUL and more")
            << QByteArray("X-Trasvik-Token: {t}\0anything", 29) << 401;
        QTest::newRow("bearer, %00") << QByteArray("Authorization: Bearer {t}%00") << 401;
        // With a token starting with '7' this sends "%37" and the rest of the token.
        // Percent-decoding would turn that back into the valid token, so the 401 shows that none
        // takes place.
        QTest::newRow("first digit percent-encoded")
            << QByteArray("X-Trasvik-Token: %{h}{rest}") << 401;
    }
    void tokenHeadersAreTakenAsSent() {
        QFETCH(QByteArray, header);
        QFETCH(int, status);
        header.replace("{t}", m_token)
            .replace("{h}", QByteArray(1, m_token.at(0)).toHex().toUpper())
            .replace("{rest}", m_token.mid(1));
        RawConnection connection(m_server->port());
        connection.send("POST " + QByteArray(echoPath) +
                        " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                        "Content-Length: 2\r\n" +
                        header + "\r\n\r\n{}");
        QCOMPARE(connection.answerStatus(), status);
    }

private:
    // Declared before m_server, so that even without cleanup() the server is destroyed first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxServer> m_server;
    QByteArray m_token;
};

QTEST_GUILESS_MAIN(SandboxConnectionsTest)
#include "SandboxConnectionsTest.moc"
