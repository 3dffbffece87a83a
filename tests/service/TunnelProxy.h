#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP proxy on 127.0.0.1 that only tunnels: "CONNECT host:port HTTP/1.1" to the one
// port it was made for gets "HTTP/1.1 200 Connection established" and then the bytes relayed
// both ways until either side closes; another port gets "HTTP/1.1 403 Access violation".
// It stands in for Debian's tinyproxy where that cannot run (Windows), with the same calls the
// proxy tests make of it. Runs on the test's event loop, like ScriptedHttpServer.
class TunnelProxy : public QObject {
public:
    explicit TunnelProxy(quint16 connectPort, QObject *parent = nullptr);

    bool ready() const { return m_server.isListening(); }
    // "http://127.0.0.1:<port>", and "127.0.0.1:<port>" as failure texts name the proxy.
    QString url() const;
    QString name() const;
    // The CONNECT request lines it got, one a line: "CONNECT localhost:8080 HTTP/1.1".
    QString log() const { return m_log; }

private:
    void accept();
    void readHead(QTcpSocket *client);
    void openTunnel(QTcpSocket *client, const QString &host, quint16 port);

    QTcpServer m_server;
    quint16 m_connectPort;
    QString m_log;
};
