#include "service/HttpClient.h"

#include "service/Failure.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <cstring>
#include <qcoronetworkreply.h>

namespace {

// A request body that can be read once and never rewound. Qt silently re-sends a request
// when a kept-alive connection turns out closed; with this body it cannot, and the reply
// ends with ContentReSendError instead, so a request reaches the server at most once.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data)
        : m_data(std::move(data)) {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override {
        return m_data.size() - m_position + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 count = std::min(maxSize, qint64(m_data.size()) - m_position);
        std::memcpy(data, m_data.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

// Transport failures have no answer to decode, even when Qt reports a status alongside.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    const int code = error;
    return (code >= 1 && code <= 199) || error == QNetworkReply::ContentReSendError ||
           error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

QString failureText(const QNetworkReply &reply, const QString &url) {
    switch (reply.error()) {
    case QNetworkReply::ContentReSendError:
        return QStringLiteral("A conexao com o servidor foi encerrada antes da resposta. A "
                              "requisicao nao foi repetida.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("A conexao com %1 foi encerrada antes da resposta completa.")
            .arg(url);
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Tempo esgotado aguardando resposta de %1.").arg(url);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Servidor nao encontrado para %1: %2").arg(url, reply.errorString());
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Falha na conexao segura com %1: %2").arg(url, reply.errorString());
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("Endereco invalido para a requisicao: \"%1\".").arg(url);
    default:
        break;
    }
    return QStringLiteral("Nao foi possivel conectar a %1: %2").arg(url, reply.errorString());
}

// Marks the replies that the client aborts because it is going away.
constexpr char closingProperty[] = "trasvikClientClosing";

// Deletes the reply when the exchange ends, unless its manager already did.
struct ReplyDeleter {
    QPointer<QNetworkReply> reply;
    ~ReplyDeleter() {
        if (reply)
            reply->deleteLater();
    }
};

QString closingText() {
    return QStringLiteral("Requisicao cancelada: o programa esta sendo fechado.");
}

} // namespace

std::optional<QString> HttpResponse::header(const QString &lowerCaseName) const {
    const auto found = headers.constFind(lowerCaseName);
    if (found == headers.constEnd())
        return std::nullopt;
    return *found;
}

struct HttpClient::Impl {
    QNetworkAccessManager manager;
    std::optional<QSslConfiguration> sslConfiguration;
    bool closing = false;

    // Ends every pending exchange with a failure, so that the coroutines awaiting them resume
    // and unwind instead of waiting for a reply that the manager is about to delete.
    void finishPending() {
        closing = true;
        QList<QPointer<QNetworkReply>> pending;
        for (QNetworkReply *reply : manager.findChildren<QNetworkReply *>())
            pending.append(reply);
        for (const QPointer<QNetworkReply> &reply : pending) {
            // An unwinding caller may already have ended another exchange.
            if (!reply || reply->isFinished())
                continue;
            reply->setProperty(closingProperty, true);
            reply->abort(); // emits finished at once: the awaiting coroutine resumes here
        }
    }

    QNetworkRequest request(const QString &url, const HttpHeaders &headers) const {
        QNetworkRequest request{QUrl(url)};
        // A redirect must reach the response decoding as such.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // HTTP/1.1 only: the send-once guarantee of OneShotBody is known to hold there.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        if (sslConfiguration)
            request.setSslConfiguration(*sslConfiguration);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name.toUtf8(), value.toUtf8());
        return request;
    }

    QNetworkReply *send(const QByteArray &verb, const QString &url, const HttpHeaders &headers,
                        QByteArray body) {
        QNetworkRequest request = this->request(url, headers);
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        auto *device = new OneShotBody(std::move(body));
        QNetworkReply *reply = manager.sendCustomRequest(request, verb, device);
        device->setParent(reply);
        return reply;
    }

    static QCoro::Task<HttpResponse> exchange(QNetworkReply *rawReply, QString url,
                                              std::optional<std::chrono::milliseconds> timeout) {
        ReplyDeleter guard{rawReply};
        QNetworkReply *reply = rawReply;
        // setTransferTimeout only bounds inactivity; this bounds the whole exchange.
        bool timedOut = false;
        QTimer timer;
        if (timeout) {
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
                timedOut = true;
                reply->abort();
            });
            timer.start(*timeout);
        }
        co_await reply;
        timer.stop();

        if (reply->property(closingProperty).toBool())
            throw Failure::platform(closingText());
        if (timedOut)
            throw Failure::platform(
                QStringLiteral("Tempo esgotado aguardando resposta de %1.").arg(url));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (isTransportFailure(reply->error()) || !status.isValid())
            throw Failure::platform(failureText(*reply, url));

        HttpResponse response;
        response.status = status.toInt();
        for (const auto &[name, value] : reply->rawHeaderPairs())
            response.headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
        if (reply->isOpen())
            response.body = reply->readAll();
        co_return response;
    }
};

HttpClient::HttpClient()
    : m_impl(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() {
    m_impl->finishPending();
}

QCoro::Task<HttpResponse> HttpClient::get(QString url, HttpHeaders headers,
                                          std::optional<std::chrono::milliseconds> timeout) {
    if (m_impl->closing) // asked for by a caller unwinding from the destructor
        throw Failure::platform(closingText());
    // Qt re-sends a plain GET as well; an empty one-shot body keeps it to one attempt.
    QNetworkReply *reply = m_impl->send("GET", url, headers, {});
    co_return co_await Impl::exchange(reply, url, timeout);
}

QCoro::Task<HttpResponse> HttpClient::post(QString url, HttpHeaders headers, QByteArray body) {
    if (m_impl->closing)
        throw Failure::platform(closingText());
    QNetworkReply *reply = m_impl->send("POST", url, headers, std::move(body));
    co_return co_await Impl::exchange(reply, url, std::nullopt);
}

void HttpClient::setSslConfiguration(const QSslConfiguration &configuration) {
    m_impl->sslConfiguration = configuration;
}
