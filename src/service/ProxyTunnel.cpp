/*
 * Asks Qt for the system's proxy for a URL, writes the CONNECT request that opens a tunnel through
 * it and reads the proxy's answer. TunnelReply gathers bytes over successive feed calls and does
 * not empty its buffer, so one object serves one attempt.
 */
#include "service/ProxyTunnel.h"

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

QString ProxyAddress::name() const {
    // An IPv6 host has colons of its own, so brackets keep the port apart: ::1 and 3128 give
    // [::1]:3128.
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return shown + u':' + QString::number(port);
}

std::optional<ProxyAddress> systemProxyFor(const QUrl &url) {
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies) {
        // The list is in order of preference, so a direct connection named before an HTTP proxy
        // wins.
        if (proxy.type() == QNetworkProxy::NoProxy)
            return std::nullopt;
        if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.hostName().isEmpty())
            return ProxyAddress{proxy.hostName(), proxy.port()};
    }
    return std::nullopt;
}

QByteArray tunnelRequest(const QString &host, quint16 port) {
    QByteArray authority = QUrl::toAce(host);
    if (authority.isEmpty())
        authority = host.toLatin1();
    if (authority.contains(':'))
        authority = '[' + authority + ']';
    authority += ':' + QByteArray::number(port);
    return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
}

TunnelReply::Progress TunnelReply::feed(const QByteArray &bytes) {
    // A proxy's answer to CONNECT is a head of a few lines; more than this is no such answer.
    constexpr qsizetype headLimit = 64 * 1024;
    m_buffer += bytes;
    qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0)
        end = m_buffer.indexOf("\n\n");
    if (end < 0)
        return m_buffer.size() > headLimit ? Progress::Invalid : Progress::NeedMore;
    const qsizetype lineEnd = m_buffer.indexOf('\n');
    const QByteArray statusLine = m_buffer.left(lineEnd).trimmed();
    // "HTTP/1.1 200 Connection established"
    const QList<QByteArray> parts = statusLine.split(' ');
    bool ok = false;
    // value(1) is empty text when the line has no second word; toInt then fails and the answer is
    // Invalid.
    const int code = parts.value(1).toInt(&ok);
    if (!statusLine.startsWith("HTTP/1.") || !ok || code < 100 || code > 999)
        return Progress::Invalid;
    if (code >= 200 && code <= 299) {
        // The tunnel is the proxy's last word: nothing of its own may follow.
        const qsizetype headEnd = end + (m_buffer.mid(end, 4) == "\r\n\r\n" ? 4 : 2);
        // HTTP/1.1 200 OK and its blank line end at byte 19 (15 + 4); a twentieth byte makes the
        // answer Invalid.
        return headEnd == m_buffer.size() ? Progress::Open : Progress::Invalid;
    }
    if (code == 407)
        return Progress::AuthenticationRequired;
    // The proxy's words are shown as plain text, and briefly.
    QString reason = QString::fromLatin1(statusLine.mid(statusLine.indexOf(' ') + 1)).simplified();
    reason.removeIf([](QChar c) { return !c.isPrint(); });
    m_status = reason.left(80);
    return Progress::Refused;
}
