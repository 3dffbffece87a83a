/*
 * Accepts loopback connections, collects the bytes of each one until a whole HTTP request is
 * there, records the request and writes back the next scripted answer. Control runs from the
 * listening server's signal through accept() to readFrom(), which parses and calls answer(), and
 * on to stream() for an answer with a repeated piece. An Answer is plain data built by the static
 * factories, so the sending code looks at bytes, delay, repetition and closing, not at statuses or
 * headers. A socket has an entry in m_pending from its acceptance to its disconnection, and
 * readFrom() stops when that entry is gone. An answer must be queued before the request meant to
 * take it has arrived whole.
 */
#include "ScriptedHttpServer.h"

#include "LoopbackTls.h"

#include <QHostAddress>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace test_support {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

// Content-Length comes from the body's size, so callers must not pass it among the headers. Status
// 404 with no headers and the body "no" gives "HTTP/1.1 404 Not Found", "Content-Length: 2", a
// blank line and "no".
QByteArray buildHttp(int status, const QList<QPair<QByteArray, QByteArray>> &headers,
                     const QByteArray &body) {
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        bytes += name + ": " + value + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return bytes;
}

} // namespace

ScriptedHttpServer::Answer
ScriptedHttpServer::Answer::http(int status, const QByteArray &contentType, const QByteArray &body,
                                 const QList<QPair<QByteArray, QByteArray>> &extraHeaders) {
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", contentType}};
    // Appended, not merged: an extra Content-Type would be sent as a second header.
    headers += extraHeaders;
    return raw(buildHttp(status, headers, body));
}

ScriptedHttpServer::Answer ScriptedHttpServer::Answer::withoutContentType(int status,
                                                                          const QByteArray &body) {
    return raw(buildHttp(status, {}, body));
}

ScriptedHttpServer::Answer ScriptedHttpServer::Answer::json(int status, const QByteArray &body) {
    return http(status, "application/json", body);
}

ScriptedHttpServer::Answer ScriptedHttpServer::Answer::raw(const QByteArray &bytes) {
    Answer answer;
    answer.bytes = bytes;
    return answer;
}

ScriptedHttpServer::Answer ScriptedHttpServer::Answer::closeWithoutAnswer() {
    Answer answer;
    answer.closeAfter = true;
    return answer;
}

// totalBytes counts the repeated piece alone, not the head. The head goes out as it is, so it must
// bring its own blank line. With an empty piece answer() sends just the head, as an ordinary
// answer.
ScriptedHttpServer::Answer ScriptedHttpServer::Answer::streamed(const QByteArray &head,
                                                                const QByteArray &piece,
                                                                qint64 totalBytes) {
    Answer answer = raw(head);
    answer.repeated = piece;
    answer.repeatedBytes = totalBytes;
    return answer;
}

ScriptedHttpServer::Answer ScriptedHttpServer::Answer::delayedBy(std::chrono::milliseconds wait,
                                                                 qsizetype atOnce) const {
    Answer answer = *this;
    answer.delay = wait;
    answer.sentAtOnce = atOnce;
    return answer;
}

ScriptedHttpServer::ScriptedHttpServer(Transport transport, QObject *parent)
    : QObject(parent) {
    if (transport == Tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(loopbackServerTls());
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // Port 0 lets the system pick a free port, so servers can run side by side; origin() reads the
    // chosen one back.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("ScriptedHttpServer: cannot listen on 127.0.0.1");
    // Emitted once a connection is ready for data, after the handshake with Tls.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
}

QString ScriptedHttpServer::origin() const {
    const bool tls = qobject_cast<QSslServer *>(m_server.get()) != nullptr;
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_server->serverPort());
}

QString ScriptedHttpServer::url(const QString &path) const {
    return origin() + path;
}

void ScriptedHttpServer::enqueue(const Answer &answer) {
    m_answers.enqueue(answer);
}

void ScriptedHttpServer::enqueueFor(const QByteArray &path, const Answer &answer) {
    m_pathAnswers[path].enqueue(answer);
}

void ScriptedHttpServer::accept() {
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        // The entry must exist before readyRead is connected, because readFrom() ignores a socket
        // without one.
        m_pending.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::readFrom(QTcpSocket *socket) {
    if (!m_pending.contains(socket))
        return;
    // Bytes stay here until a request is complete, so a request may come in several reads, and
    // several requests in one read: the loop takes them off one by one.
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing or unreadable length counts as 0. With the blank line found at 60 and a length
        // of 5, the request is complete at 60 + 4 + 5 = 69 bytes.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        answer(socket, request.path);
        // Closing can emit disconnected() before answer() returns; the entry is then gone and
        // `buffer` refers to nothing, so it must not be touched again.
        if (!m_pending.contains(socket))
            return;
    }
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const QByteArray &path) {
    QQueue<Answer> &ownAnswers = m_pathAnswers[path];
    const Answer answer = !ownAnswers.isEmpty() ? ownAnswers.dequeue()
                          : m_answers.isEmpty()
                              ? Answer::http(500, "text/plain", "no scripted answer left")
                              : m_answers.dequeue();
    if (!answer.repeated.isEmpty()) {
        stream(socket, answer);
        return;
    }
    // Captures copies, because the timer may run it after answer() has returned.
    // disconnectFromHost() still sends what is waiting to be written before it closes.
    auto finish = [socket, answer](qsizetype from) {
        socket->write(answer.bytes.mid(from));
        if (answer.closeAfter)
            socket->disconnectFromHost();
    };
    if (answer.delay.count() <= 0) {
        finish(0);
        return;
    }
    // With sentAtOnce 10 and 100 bytes, 10 go now and the other 90 after the delay. The socket is
    // the timer's context, so nothing fires once it is deleted.
    socket->write(answer.bytes.left(answer.sentAtOnce));
    QTimer::singleShot(answer.delay, socket, [finish, answer] { finish(answer.sentAtOnce); });
}

void ScriptedHttpServer::stream(QTcpSocket *socket, const Answer &answer) {
    // Pieces of at least 64 KB, so that small repeated lines cost few writes.
    QByteArray batch = answer.repeated;
    // Needs a piece that is not empty, which answer() has checked. A piece of 100 bytes is
    // repeated 656 times, to 65600 bytes.
    while (batch.size() < 64 * 1024)
        batch += answer.repeated;
    // Shared, because the connection holds a copy of `refill` and both must count down the same
    // number.
    auto left = std::make_shared<qint64>(answer.repeatedBytes);
    const bool closeAfter = answer.closeAfter;
    auto refill = [socket, batch, left, closeAfter] {
        while (*left > 0 && socket->bytesToWrite() < 4 * 1024 * 1024) {
            // The last write is cut to what is left and may end inside a piece: 100000 bytes with
            // a batch of 65600 go as 65600 and 34400.
            const qint64 size = std::min<qint64>(*left, batch.size());
            socket->write(size == batch.size() ? batch : batch.left(size));
            *left -= size;
        }
        if (*left == 0 && closeAfter) {
            *left = -1;
            socket->disconnectFromHost();
        }
    };
    socket->write(answer.bytes);
    // Ends with the socket, which goes when the client closes the connection.
    connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}

} // namespace test_support
