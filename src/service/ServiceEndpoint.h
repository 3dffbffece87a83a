#pragma once

#include "service/ApiPayload.h"
#include "service/HttpClient.h"
#include "service/Json.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <qcorotask.h>
#include <string>

// Where a screen's requests go, taken from its fields at the moment of the request (an edited
// URL applies from the next request on), with the screen's URL rule and header set:
//  - TokenHeader: trimmed URL with one trailing "/" dropped, X-Trasvik-Token header
//    (point-of-sale, back-office and batch screens);
//  - Bearer: every trailing "/" dropped (the default URL when nothing is left), the bearer set
//    (spreadsheet and NF-e screens).
// Bodies are compact UTF-8 JSON. Every call throws on transport failures and undecodable
// bodies; the `post`s also throw the service's `message` (or the call's fallback) unless the
// call succeeded. Large answers are decoded off the event loop.
class ServiceEndpoint {
public:
    enum class Convention { TokenHeader, Bearer };

    ServiceEndpoint(HttpClient &http, Convention convention, const QString &urlField,
                    const QString &token);

    const QString &baseUrl() const { return m_baseUrl; }
    const HttpHeaders &headers() const { return m_headers; }

    // The answer as it came, for calls whose failure the caller reads itself.
    QCoro::Task<ApiAnswer> send(QString path, Json body) const;
    QCoro::Task<ApiAnswer> send(QString path, QByteArray body) const;
    // A successful call.
    QCoro::Task<ApiAnswer> post(QString path, Json body, QString fallback) const;
    QCoro::Task<ApiAnswer> post(QString path, QByteArray body, QString fallback) const;
    // The same for a body built as text, sent from where it lies: the caller keeps it alive
    // and unchanged until the returned task is over.
    QCoro::Task<ApiAnswer> postText(QString path, const std::string &body, QString fallback) const;
    QCoro::Task<ApiAnswer> get(QString path, QString fallback) const;

    // Compact UTF-8 JSON text of a request body (a malformed sequence is replaced).
    static QByteArray jsonBytes(const Json &body);

private:
    HttpClient *m_http;
    QString m_baseUrl;
    HttpHeaders m_headers;
};

// `batch_id` of an answer that created a batch: a JSON number truncated toward zero; none when
// it is absent, not a number or beyond the range of a whole number (2^63 and above).
std::optional<std::int64_t> createdBatchNumber(const Json &answer);
