#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <optional>

// The HTTP proxy the system names for an address (on Windows its internet settings, elsewhere
// the http_proxy, https_proxy and no_proxy environment), or nullopt for a direct connection:
// no proxy set, or the address on the bypass list. Only HTTP proxies are used, through a
// CONNECT tunnel; another kind of answer is passed over for the next one.
struct ProxyAddress {
    QString host;
    quint16 port = 0;

    // "proxy.example.com:3128", as the failure texts name it.
    QString name() const;
};
std::optional<ProxyAddress> systemProxyFor(const QUrl &url);

// The request that opens a tunnel to host:port.
QByteArray tunnelRequest(const QString &host, quint16 port);

// Reads the proxy's answer to the tunnel request, as its bytes arrive.
class TunnelReply {
public:
    enum class Progress { NeedMore, Open, AuthenticationRequired, Refused, Invalid };

    Progress feed(const QByteArray &bytes);
    // After Refused: "403 Forbidden", the status and the proxy's own words for it.
    const QString &status() const { return m_status; }

private:
    QByteArray m_buffer;
    QString m_status;
};
