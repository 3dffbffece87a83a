#pragma once

#include "service/HttpResponse.h"
#include "service/HttpResponseParser.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <string>

class QSslConfiguration;

using HttpHeaders = QList<QPair<QString, QString>>;

// The one HTTP client of the program. Each request is sent at most once: no retry,
// not even the silent re-send Qt does when a kept-alive connection turns out closed.
// POSTs never follow redirects, so a redirect reaches the response decoding as such.
// When the system names an HTTP proxy for the address, the exchange goes through a CONNECT
// tunnel (ProxyTunnel.h) with the same request bytes.
// An answer is bounded (HttpResponseLimits): beyond a limit the exchange ends with a failure
// that names it. Failures to get an answer throw Failure::platform with a Portuguese text.
// Destroying the client ends its pending exchanges with such a failure, so no coroutine is
// left waiting for an answer that can no longer arrive.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // timeout bounds the whole exchange (connect, send, the complete answer); bodyLimit the
    // answer's body.
    QCoro::Task<HttpResponse> get(QString url, HttpHeaders headers = {},
                                  std::optional<std::chrono::milliseconds> timeout = {},
                                  qint64 bodyLimit = HttpResponseLimits::serviceBody);
    QCoro::Task<HttpResponse> post(QString url, HttpHeaders headers, QByteArray body,
                                   qint64 bodyLimit = HttpResponseLimits::serviceBody);
    // The same for a body built as a std::string, which is sent from where it lies (request
    // bodies of an import run to megabytes, and copying each once more is measurable). The
    // caller keeps it alive and unchanged until the returned task is over, and may then reuse it.
    QCoro::Task<HttpResponse> postText(QString url, HttpHeaders headers, const std::string &body,
                                       qint64 bodyLimit = HttpResponseLimits::serviceBody);

    // Tests use this to trust a self-signed certificate; TLS verification stays on.
    void setSslConfiguration(const QSslConfiguration &configuration);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
