#include "TunnelProxy.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace {

// A CONNECT request is a line or two; a head longer than this is no such request.
constexpr qsizetype headLimit = 64 * 1024;

// Writes what `from` holds to `to`.
void relay(QTcpSocket *from, QTcpSocket *to) {
    if (from->bytesAvailable() > 0)
        to->write(from->readAll());
}

// Answers with only a status line and closes, once that is written.
void answerAndClose(QTcpSocket *client, const QByteArray &statusLine) {
    client->write(statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    client->disconnectFromHost();
}

} // namespace

TunnelProxy::TunnelProxy(quint16 connectPort, QObject *parent)
    : QObject(parent)
    , m_connectPort(connectPort) {
    connect(&m_server, &QTcpServer::newConnection, this, &TunnelProxy::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString TunnelProxy::url() const {
    return QStringLiteral("http://") + name();
}

QString TunnelProxy::name() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

void TunnelProxy::accept() {
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { readHead(client); });
    }
}

void TunnelProxy::readHead(QTcpSocket *client) {
    // Only the head is taken: what follows it stays in the socket for the tunnel.
    const QByteArray seen = client->peek(headLimit + 4);
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0 && seen.size() <= headLimit)
        return;
    client->disconnect(this); // the head is read once
    if (end < 0)
        return answerAndClose(client, "HTTP/1.1 400 Bad Request");
    const QByteArray head = client->read(end + 4);
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    // "CONNECT localhost:8080 HTTP/1.1"
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || parts[0] != "CONNECT" || !parts[2].startsWith("HTTP/1."))
        return answerAndClose(client, "HTTP/1.1 400 Bad Request");
    m_log += QString::fromLatin1(requestLine) + u'\n';
    const QUrl target(QStringLiteral("//") + QString::fromLatin1(parts[1]));
    if (!target.isValid() || target.host().isEmpty() || target.port() <= 0)
        return answerAndClose(client, "HTTP/1.1 400 Bad Request");
    if (target.port() != m_connectPort)
        return answerAndClose(client, "HTTP/1.1 403 Access violation");
    openTunnel(client, target.host(), quint16(target.port()));
}

void TunnelProxy::openTunnel(QTcpSocket *client, const QString &host, quint16 port) {
    auto *upstream = new QTcpSocket(this);
    upstream->setProxy(QNetworkProxy::NoProxy); // this is the proxy
    const QPointer<QTcpSocket> guardedClient(client);
    connect(upstream, &QTcpSocket::connected, this, [upstream, guardedClient] {
        if (!guardedClient)
            return upstream->disconnectFromHost();
        QTcpSocket *client = guardedClient;
        upstream->setProperty("opened", true);
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        connect(client, &QTcpSocket::readyRead, upstream,
                [client, upstream] { relay(client, upstream); });
        connect(upstream, &QTcpSocket::readyRead, client,
                [client, upstream] { relay(upstream, client); });
        // Either side closing closes the other, once what it still holds is written.
        connect(client, &QTcpSocket::disconnected, upstream, [client, upstream] {
            relay(client, upstream);
            upstream->disconnectFromHost();
        });
        relay(client, upstream); // what came right after the head
    });
    connect(upstream, &QTcpSocket::disconnected, this, [upstream, guardedClient] {
        if (guardedClient) {
            relay(upstream, guardedClient);
            guardedClient->disconnectFromHost();
        }
        upstream->deleteLater();
    });
    // Only a tunnel that never opened ends here (a connected socket ends in disconnected).
    connect(upstream, &QTcpSocket::errorOccurred, this, [upstream, guardedClient] {
        if (upstream->property("opened").toBool())
            return;
        if (guardedClient)
            answerAndClose(guardedClient, "HTTP/1.1 502 Bad Gateway");
        upstream->deleteLater();
    });
    upstream->connectToHost(host, port);
}
