#include "service/HttpClient.h"

#include "service/Failure.h"
#include "service/ProxyAnswers.h"
#include "service/ProxyTunnel.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>
#include <list>
#include <utility>
#include <variant>
#include <vector>

// Each exchange runs on its own connection, or on one that the previous exchange with the
// same origin left open, in the calling thread. Qt's network access manager was given up for
// this: it hands an upload to its own thread 16 KB at a time, a queued round trip each, which
// cost more processor time than reading the database, and it silently re-sends a request
// when a kept-alive connection turns out closed.

namespace {

// Proxy lookups get threads of their own, so they never wait behind the long work (reading a
// database, hashing, decoding) that the shared pool may be busy with.
QThreadPool &proxyLookups() {
    // Never destroyed: a lookup still running at exit must not hold up the program's end.
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(2);
        return created;
    }();
    return *pool;
}

QString closingText() {
    return QStringLiteral("Requisicao cancelada: o programa esta sendo fechado.");
}

QString closedBeforeAnswerText() {
    return QStringLiteral(
        "A conexao com o servidor foi encerrada antes da resposta. A requisicao nao foi repetida.");
}

// A kept-alive connection is reused only this soon after its last answer: servers close idle
// connections after a few seconds (5 is a common setting), and a request written just as the
// server closes is lost, since it is never sent again.
constexpr qint64 idleReuseMs = 2000;

bool isHeaderText(const QByteArray &text) {
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

} // namespace

struct HttpClient::Impl {
    class Exchange;

    // An idle connection left open by the server, for the next exchange with its origin.
    struct IdleConnection {
        QString origin;
        std::unique_ptr<QTcpSocket> socket;
        QElapsedTimer since;
        QMetaObject::Connection readyRead;
        QMetaObject::Connection disconnected;

        IdleConnection() = default;
        IdleConnection(const IdleConnection &) = delete;
        IdleConnection &operator=(const IdleConnection &) = delete;
        ~IdleConnection() { close(); }

        // Also before the socket goes: closing it emits disconnected.
        std::unique_ptr<QTcpSocket> detach() {
            QObject::disconnect(readyRead);
            QObject::disconnect(disconnected);
            return std::move(socket);
        }
        void close() {
            if (std::unique_ptr<QTcpSocket> closing = detach())
                closing->abort();
        }
    };

    std::optional<QSslConfiguration> sslConfiguration;
    ProxyAnswers proxyAnswers;
    bool closing = false;
    std::vector<Exchange *> pending;
    std::list<IdleConnection> idle; // a list: its entries never move

    ~Impl();
    void finishPending();
    std::unique_ptr<QTcpSocket> takeIdle(const QString &origin);
    void keepIdle(QString origin, std::unique_ptr<QTcpSocket> socket);
    void dropIdle(QTcpSocket *socket);

    // Body is a QByteArray or the address of a std::string.
    template <class Body>
    QCoro::Task<HttpResponse> exchange(QByteArray method, QString url, HttpHeaders headers,
                                       Body body, std::optional<std::chrono::milliseconds> timeout,
                                       qint64 bodyLimit);
};

// One request and its answer. Socket and timer handlers never resume the awaiting coroutine
// themselves: the resumption is queued, so that the coroutine (which may start the next
// exchange or destroy this one) never runs inside a signal of an object it may delete.
class HttpClient::Impl::Exchange : public QObject {
public:
    Exchange(Impl &client, QByteArray method, QString url, HttpHeaders headers, QByteArray body)
        : m_client(&client)
        , m_method(std::move(method))
        , m_url(std::move(url))
        , m_headers(std::move(headers))
        , m_body(std::move(body)) {
        client.pending.push_back(this);
    }

    // The socket reads the body from the caller's text, which outlives the exchange.
    Exchange(Impl &client, QByteArray method, QString url, HttpHeaders headers,
             const std::string *text)
        : Exchange(client, std::move(method), std::move(url), std::move(headers),
                   QByteArray::fromRawData(text->data(), qsizetype(text->size()))) {}

    ~Exchange() override {
        if (m_client)
            std::erase(m_client->pending, this);
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
    }

    void detachFromClient() { m_client = nullptr; }

    void start(std::optional<std::chrono::milliseconds> timeout, qint64 bodyLimit) {
        HttpResponseLimits limits;
        limits.body = bodyLimit;
        m_parser = HttpResponseParser(limits);
        const QUrl url(m_url);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
            return fail(QStringLiteral("Endereco invalido para a requisicao: \"%1\".").arg(m_url));
        const bool tls = scheme == "https";
        const quint16 port = quint16(url.port(tls ? 443 : 80));
        QByteArray head = requestHead(url, tls);
        if (head.isEmpty())
            return fail(QStringLiteral("Cabecalho invalido na requisicao para %1.").arg(m_url));
        m_head = std::move(head);

        if (timeout) {
            m_timer.setSingleShot(true);
            connect(&m_timer, &QTimer::timeout, this, [this] {
                fail(QStringLiteral("Tempo esgotado aguardando resposta de %1.").arg(m_url));
            });
            m_timer.start(*timeout);
        }

        m_origin = QStringLiteral("%1://%2:%3").arg(scheme, url.host()).arg(port);
        // Asked again unless an answer for the address is a moment old, since the system's
        // settings may change while the program runs, and on a worker: on Windows the lookup
        // may fetch and run an auto-configuration script, which can take seconds. The time-out
        // above covers the wait.
        QByteArray environment = ProxyAnswers::environment();
        if (const auto known = m_client->proxyAnswers.find(m_url, environment))
            return connectVia(*known, url, port, tls);
        auto *lookup = new QFutureWatcher<std::optional<ProxyAddress>>(this);
        connect(lookup, &QFutureWatcherBase::finished, this,
                [this, lookup, url, port, tls, environment = std::move(environment)] {
                    lookup->deleteLater();
                    if (!std::holds_alternative<std::monostate>(m_result))
                        return; // failed or cancelled meanwhile
                    if (!m_client || m_client->closing)
                        return fail(closingText());
                    m_client->proxyAnswers.keep(m_url, environment, lookup->result());
                    connectVia(lookup->result(), url, port, tls);
                });
        lookup->setFuture(QtConcurrent::run(&proxyLookups(), systemProxyFor, url));
    }

    // Reuses a kept-alive connection of the same origin and proxy, or opens one.
    void connectVia(std::optional<ProxyAddress> proxy, const QUrl &url, quint16 port, bool tls) {
        m_proxy = std::move(proxy);
        if (m_proxy)
            m_origin += QStringLiteral(" via ") + m_proxy->name();
        m_socket = m_client->takeIdle(m_origin);
        if (m_socket) {
            m_tunnelOpen = true;
            watch();
            send();
            return;
        }
        if (m_proxy)
            return openTunnel(url.host(), port, tls);
        if (tls) {
            auto socket = std::make_unique<QSslSocket>();
            if (m_client->sslConfiguration)
                socket->setSslConfiguration(*m_client->sslConfiguration);
            connect(socket.get(), &QSslSocket::encrypted, this, [this] { send(); });
            QSslSocket *raw = socket.get();
            m_socket = std::move(socket);
            watch();
            raw->connectToHostEncrypted(url.host(), port);
        } else {
            m_socket = std::make_unique<QTcpSocket>();
            connect(m_socket.get(), &QTcpSocket::connected, this, [this] { send(); });
            watch();
            m_socket->connectToHost(url.host(), port);
        }
    }

    // Through the proxy: a plain connection to it, CONNECT to the service's host and port, then
    // (for https) TLS inside the tunnel with the service's name verified, and the very request
    // that would go out without the proxy.
    void openTunnel(const QString &host, quint16 port, bool tls) {
        std::unique_ptr<QTcpSocket> socket;
        if (tls) {
            auto secure = std::make_unique<QSslSocket>();
            if (m_client->sslConfiguration)
                secure->setSslConfiguration(*m_client->sslConfiguration);
            secure->setPeerVerifyName(host);
            connect(secure.get(), &QSslSocket::encrypted, this, [this] { send(); });
            socket = std::move(secure);
        } else {
            socket = std::make_unique<QTcpSocket>();
        }
        socket->setProxy(QNetworkProxy::NoProxy); // this is the tunnel: no proxy of Qt's own
        const QByteArray request = tunnelRequest(host, port);
        connect(socket.get(), &QTcpSocket::connected, this,
                [this, request] { m_socket->write(request); });
        m_socket = std::move(socket);
        watch();
        m_socket->connectToHost(m_proxy->host, m_proxy->port);
    }

    void readTunnelReply() {
        switch (m_tunnelReply.feed(m_socket->readAll())) {
        case TunnelReply::Progress::NeedMore:
            return;
        case TunnelReply::Progress::Open:
            m_tunnelOpen = true;
            if (auto *secure = qobject_cast<QSslSocket *>(m_socket.get()))
                return secure->startClientEncryption();
            return send();
        case TunnelReply::Progress::AuthenticationRequired:
            return fail(QStringLiteral("O proxy %1 pede usuario e senha; configure o acesso sem "
                                       "senha para este programa ou fale com o suporte.")
                            .arg(m_proxy->name()));
        case TunnelReply::Progress::Refused:
            return fail(QStringLiteral("O proxy %1 recusou a conexao com %2 (HTTP %3). A "
                                       "requisicao nao foi enviada.")
                            .arg(m_proxy->name(), m_url, m_tunnelReply.status()));
        case TunnelReply::Progress::Invalid:
            return fail(QStringLiteral("O proxy %1 respondeu de forma invalida ao abrir a conexao "
                                       "com %2. A requisicao nao foi enviada.")
                            .arg(m_proxy->name(), m_url));
        }
    }

    // Ends the exchange with a failure at once, when the client goes away.
    void cancel() {
        if (!m_waiting)
            return;
        finish(closingText());
        resume();
    }

    auto operator co_await() {
        struct Awaiter {
            Exchange &exchange;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiting) noexcept {
                exchange.m_waiting = waiting;
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

    // The answer; throws the failure.
    HttpResponse result() {
        if (auto *failure = std::get_if<QString>(&m_result))
            throw Failure::platform(*failure);
        return std::move(std::get<HttpResponse>(m_result));
    }

private:
    QByteArray requestHead(const QUrl &url, bool tls) const {
        QByteArray target =
            url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!target.startsWith('/'))
            target.prepend('/');
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        const int port = url.port();
        if (port != -1 && port != (tls ? 443 : 80))
            host += ':' + QByteArray::number(port);

        QByteArray head = m_method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto &[name, value] : m_headers) {
            const QByteArray rawName = name.toUtf8();
            const QByteArray rawValue = value.toUtf8();
            if (rawName.isEmpty() || rawName.contains(':') || !isHeaderText(rawName) ||
                !isHeaderText(rawValue))
                return {};
            head += rawName + ": " + rawValue + "\r\n";
        }
        if (m_method != "GET")
            head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        // What the service saw from this program before it wrote its own requests.
        head += "Connection: Keep-Alive\r\nAccept-Language: en-US,*\r\nUser-Agent: "
                "Mozilla/5.0\r\n\r\n";
        return head;
    }

    void watch() {
        connect(m_socket.get(), &QTcpSocket::readyRead, this, [this] { read(); });
        connect(m_socket.get(), &QTcpSocket::disconnected, this, [this] { closed(); });
        connect(m_socket.get(), &QTcpSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError error) { failed(error); });
    }

    void send() {
        m_sending = true;
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The socket keeps the body as it is (shared, not copied) until the kernel took it.
        m_socket->write(m_head);
        if (!m_body.isEmpty())
            m_socket->write(m_body);
        m_head = {};
        m_body = {};
    }

    void read() {
        if (!m_tunnelOpen && m_proxy)
            return readTunnelReply();
        switch (m_parser.feed(m_socket->readAll())) {
        case HttpResponseParser::Progress::Complete:
            return complete();
        case HttpResponseParser::Progress::Invalid:
            return fail(
                QStringLiteral("A resposta de %1 nao e uma resposta HTTP valida.").arg(m_url));
        case HttpResponseParser::Progress::TooLarge:
            return fail(tooLargeText());
        case HttpResponseParser::Progress::NeedMore:
            return;
        }
    }

    QString tooLargeText() const {
        const HttpResponseParser::Limit limit = m_parser.exceededLimit();
        const QString size = byteSizeText(m_parser.limitBytes(limit));
        switch (limit) {
        case HttpResponseParser::Limit::Line:
            return QStringLiteral("Uma linha da resposta de %1 passa do limite de %2; a "
                                  "requisicao nao foi repetida.")
                .arg(m_url, size);
        case HttpResponseParser::Limit::Head:
            return QStringLiteral("O cabecalho da resposta de %1 passa do limite de %2; a "
                                  "requisicao nao foi repetida.")
                .arg(m_url, size);
        case HttpResponseParser::Limit::Body:
        case HttpResponseParser::Limit::None:
            break;
        }
        return QStringLiteral("A resposta de %1 passa do limite de %2; a requisicao nao foi "
                              "repetida.")
            .arg(m_url, size);
    }

    // The server closed the connection: what arrived is the answer, or it came too short.
    void closed() {
        if (!std::holds_alternative<std::monostate>(m_result))
            return;
        read();
        if (!m_tunnelOpen && m_proxy)
            return fail(tunnelClosedText());
        if (!std::holds_alternative<std::monostate>(m_result))
            return;
        if (m_parser.end() == HttpResponseParser::Progress::Complete)
            return complete();
        if (!m_parser.sawBytes())
            return fail(closedBeforeAnswerText());
        fail(QStringLiteral("A conexao com %1 foi encerrada antes da resposta completa.")
                 .arg(m_url));
    }

    void failed(QAbstractSocket::SocketError error) {
        if (!std::holds_alternative<std::monostate>(m_result))
            return;
        // Closed or reset once the request was under way: never sent again.
        if (m_sending && (error == QAbstractSocket::RemoteHostClosedError ||
                          error == QAbstractSocket::NetworkError))
            return closed();
        const QString reason = m_socket->errorString();
        if (m_proxy && !m_tunnelOpen) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                return closed();
            return fail(QStringLiteral("Nao foi possivel conectar ao proxy %1 para %2: %3")
                            .arg(m_proxy->name(), m_url, reason));
        }
        switch (error) {
        case QAbstractSocket::HostNotFoundError:
            return fail(QStringLiteral("Servidor nao encontrado para %1: %2").arg(m_url, reason));
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return fail(QStringLiteral("Falha na conexao segura com %1: %2").arg(m_url, reason));
        default:
            return fail(QStringLiteral("Nao foi possivel conectar a %1: %2").arg(m_url, reason));
        }
    }

    QString tunnelClosedText() const {
        return QStringLiteral("O proxy %1 encerrou a conexao antes de abrir o caminho para %2. A "
                              "requisicao nao foi enviada.")
            .arg(m_proxy->name(), m_url);
    }

    void complete() {
        const bool reusable = m_parser.keepsConnection() && m_socket->bytesToWrite() == 0 &&
                              m_socket->state() == QAbstractSocket::ConnectedState;
        m_result = m_parser.take();
        m_timer.stop();
        m_socket->disconnect(this);
        if (reusable && m_client && !m_client->closing)
            m_client->keepIdle(m_origin, std::move(m_socket));
        else
            m_socket->abort();
        queueResume();
    }

    void fail(const QString &text) {
        if (!std::holds_alternative<std::monostate>(m_result))
            return;
        if (m_client)
            m_client->proxyAnswers.forget(m_url);
        finish(text);
        queueResume();
    }

    void finish(const QString &text) {
        m_result = text;
        m_timer.stop();
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
    }

    void queueResume() {
        QMetaObject::invokeMethod(
            this, [this] { resume(); }, Qt::QueuedConnection);
    }

    void resume() {
        if (auto waiting = std::exchange(m_waiting, nullptr))
            waiting.resume();
    }

    Impl *m_client;
    QByteArray m_method;
    QString m_url;
    HttpHeaders m_headers;
    QByteArray m_body;
    QByteArray m_head;
    QString m_origin;
    std::unique_ptr<QTcpSocket> m_socket;
    QTimer m_timer;
    HttpResponseParser m_parser;
    std::optional<ProxyAddress> m_proxy;
    TunnelReply m_tunnelReply;
    bool m_tunnelOpen = false;
    bool m_sending = false;
    std::variant<std::monostate, HttpResponse, QString> m_result;
    std::coroutine_handle<> m_waiting;
};

HttpClient::Impl::~Impl() {
    for (Exchange *exchange : pending)
        exchange->detachFromClient();
}

void HttpClient::Impl::finishPending() {
    closing = true;
    idle.clear();
    // An unwinding caller may end or destroy other exchanges meanwhile.
    std::vector<QPointer<Exchange>> exchanges(pending.begin(), pending.end());
    for (const QPointer<Exchange> &exchange : exchanges)
        if (exchange)
            exchange->cancel(); // the awaiting coroutine resumes here
}

std::unique_ptr<QTcpSocket> HttpClient::Impl::takeIdle(const QString &origin) {
    for (auto it = idle.begin(); it != idle.end();) {
        const bool fresh = it->since.elapsed() < idleReuseMs &&
                           it->socket->state() == QAbstractSocket::ConnectedState &&
                           it->socket->bytesAvailable() == 0;
        if (!fresh) {
            it = idle.erase(it);
            continue;
        }
        if (it->origin == origin) {
            std::unique_ptr<QTcpSocket> socket = it->detach();
            idle.erase(it);
            return socket;
        }
        ++it;
    }
    return nullptr;
}

void HttpClient::Impl::keepIdle(QString origin, std::unique_ptr<QTcpSocket> socket) {
    // Anything the server sends on an idle connection (its closing, a time-out answer) ends it.
    QTcpSocket *raw = socket.get();
    IdleConnection &connection = idle.emplace_back();
    connection.origin = std::move(origin);
    connection.socket = std::move(socket);
    connection.since.start();
    connection.readyRead =
        QObject::connect(raw, &QTcpSocket::readyRead, raw, [this, raw] { dropIdle(raw); });
    connection.disconnected =
        QObject::connect(raw, &QTcpSocket::disconnected, raw, [this, raw] { dropIdle(raw); });
    // One exchange runs at a time; a few origins at most are worth keeping.
    if (idle.size() > 4)
        idle.pop_front();
}

void HttpClient::Impl::dropIdle(QTcpSocket *socket) {
    // Called from the socket's own signal: it is deleted once that signal is over.
    for (auto it = idle.begin(); it != idle.end(); ++it) {
        if (it->socket.get() == socket) {
            std::unique_ptr<QTcpSocket> dropped = it->detach();
            idle.erase(it);
            dropped->abort();
            dropped.release()->deleteLater();
            return;
        }
    }
}

template <class Body>
QCoro::Task<HttpResponse>
HttpClient::Impl::exchange(QByteArray method, QString url, HttpHeaders headers, Body body,
                           std::optional<std::chrono::milliseconds> timeout, qint64 bodyLimit) {
    auto exchange = std::make_unique<Exchange>(*this, std::move(method), url, std::move(headers),
                                               std::move(body));
    exchange->start(timeout, bodyLimit);
    co_await *exchange;
    co_return exchange->result();
}

HttpClient::HttpClient()
    : m_impl(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() {
    m_impl->finishPending();
}

QCoro::Task<HttpResponse> HttpClient::get(QString url, HttpHeaders headers,
                                          std::optional<std::chrono::milliseconds> timeout,
                                          qint64 bodyLimit) {
    if (m_impl->closing) // asked for by a caller unwinding from the destructor
        throw Failure::platform(closingText());
    co_return co_await m_impl->exchange("GET", std::move(url), std::move(headers), QByteArray(),
                                        timeout, bodyLimit);
}

QCoro::Task<HttpResponse> HttpClient::post(QString url, HttpHeaders headers, QByteArray body,
                                           qint64 bodyLimit) {
    if (m_impl->closing)
        throw Failure::platform(closingText());
    co_return co_await m_impl->exchange("POST", std::move(url), std::move(headers), std::move(body),
                                        std::nullopt, bodyLimit);
}

QCoro::Task<HttpResponse> HttpClient::postText(QString url, HttpHeaders headers,
                                               const std::string &body, qint64 bodyLimit) {
    if (m_impl->closing)
        throw Failure::platform(closingText());
    co_return co_await m_impl->exchange("POST", std::move(url), std::move(headers), &body,
                                        std::nullopt, bodyLimit);
}

void HttpClient::setSslConfiguration(const QSslConfiguration &configuration) {
    m_impl->sslConfiguration = configuration;
    // Connections made with the former configuration are not reused.
    m_impl->idle.clear();
}
