#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QString>
#include <QTcpServer>
#include <chrono>
#include <memory>

class QTcpSocket;

namespace test_support {

// A tiny HTTP/1.1 server on 127.0.0.1 for answers a real service rarely gives: HTML error
// pages, redirects, odd charsets, a closed connection, a slow reply.
//
//   ScriptedHttpServer server;
//   server.enqueue(ScriptedHttpServer::Answer::json(200, R"({"ok": true})"));
//   server.enqueue(ScriptedHttpServer::Answer::closeWithoutAnswer());
//   server.enqueue(ScriptedHttpServer::Answer::http(502, "text/html", "<h1>Bad</h1>")
//                      .delayedBy(std::chrono::milliseconds(500)));
//   ... requests to server.url("/path") ...
//   QCOMPARE(server.requests().size(), 3);
//   QCOMPARE(server.requests().first().headers.value("content-type"), "application/json");
//
// ScriptedHttpServer(ScriptedHttpServer::Tls) serves HTTPS with the certificate of
// LoopbackTls.h; a client trusts it with loopbackClientTls().
//
// Each request takes the next scripted answer; when none is left it gets a 500 text answer.
// Connections are kept alive unless an answer closes them. Runs on the test's event loop,
// so the client must be awaited on that same loop (test_support::awaitTask does).
class ScriptedHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Answer {
        QByteArray bytes;        // written to the socket as they are
        bool closeAfter = false; // close the connection once written
        std::chrono::milliseconds delay{0};
        qsizetype sentAtOnce = 0; // bytes written right away; the rest after the delay
        QByteArray repeated;      // after `bytes`, written again and again as the client reads
        qint64 repeatedBytes = 0; // this many bytes of it in all

        // Status line, the given headers, Content-Length and the body.
        static Answer http(int status, const QByteArray &contentType, const QByteArray &body,
                           const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});
        // http() without any Content-Type header.
        static Answer withoutContentType(int status, const QByteArray &body);
        static Answer json(int status, const QByteArray &body);
        static Answer raw(const QByteArray &bytes);
        // Reads the request and closes the connection without writing anything.
        static Answer closeWithoutAnswer();
        // `head`, then `piece` over and over, `totalBytes` of it, written as fast as the client
        // takes them (never more than a few MB held here): endless answers, huge bodies.
        static Answer streamed(const QByteArray &head, const QByteArray &piece, qint64 totalBytes);

        // The answer (after its first `atOnce` bytes) is written only after `wait`.
        Answer delayedBy(std::chrono::milliseconds wait, qsizetype atOnce = 0) const;
    };

    enum Transport { Plain, Tls };
    explicit ScriptedHttpServer(Transport transport = Plain, QObject *parent = nullptr);

    // "http://127.0.0.1:<port>" ("https://" with Tls), and that origin followed by path.
    QString origin() const;
    QString url(const QString &path) const;

    void enqueue(const Answer &answer);
    // Requests to exactly `path` take these answers first, in order; the others (and `path`
    // once its own answers are used up) take the common queue. For operations that send
    // requests side by side, such as status polls beside a pending page.
    void enqueueFor(const QByteArray &path, const Answer &answer);

    const QList<Request> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &path);
    static void stream(QTcpSocket *socket, const Answer &answer);

    std::unique_ptr<QTcpServer> m_server;
    QQueue<Answer> m_answers;
    QMap<QByteArray, QQueue<Answer>> m_pathAnswers;
    QList<Request> m_requests;
    QMap<QTcpSocket *, QByteArray> m_pending; // bytes received and not yet parsed
    int m_connections = 0;
};

} // namespace test_support
