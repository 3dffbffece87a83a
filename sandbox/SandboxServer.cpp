#include "SandboxServer.h"

#include "Endpoints.h"
#include "Envelope.h"
#include "ExclusivePort.h"
#include "HttpConnections.h"
#include "TokenCheck.h"

#include <SQLiteCpp/Exception.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

StoreLimits storeLimits(const SandboxOptions &options) {
    StoreLimits limits;
    limits.receivedBodyMaxBytes = options.receivedBodyMaxBytes;
    limits.receivedMaxRows = options.receivedMaxRows;
    limits.tokenLifetimeSeconds = options.tokenLifetimeSeconds;
    limits.maxLogPages = options.maxDatabasePages;
    return limits;
}

sandbox::ConnectionLimits connectionLimits(const SandboxOptions &options) {
    sandbox::ConnectionLimits limits;
    limits.headTimeout = std::chrono::milliseconds(options.headTimeoutMs);
    limits.idleTimeout = std::chrono::milliseconds(options.idleTimeoutMs);
    // Room for the framing of a chunked body; the handlers count its decoded bytes.
    limits.maxRawBodyBytes = options.maxBodyBytes + options.maxBodyBytes / 8 + (1 << 20);
    return limits;
}

// SQLite's "database or disk is full", from whichever statement met it.
bool diskFull(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception &e) {
        return (e.getErrorCode() & 0xff) == SQLITE_FULL;
    } catch (...) {
    }
    return false;
}

} // namespace

struct SandboxServer::Impl {
    explicit Impl(SandboxOptions o)
        : options(std::move(o))
        , store(options.dataDir, storeLimits(options))
        , context{options, store}
        , http(connectionLimits(options)) {}

    SandboxOptions options;
    SandboxStore store;
    SandboxContext context;
    sandbox::BoundedServer http;
    std::vector<EndpointFamily> extraFamilies;
    std::thread thread;
    // Set by the serving thread once listening returns, so the wait in start() also ends when the
    // loop stops before it was ever seen running.
    std::atomic<bool> listenEnded{false};
    bool started = false;
    int port = 0;

    void configure();
};

void SandboxServer::Impl::configure() {
    registerManifestEndpoints(http, context);
    registerLoginEndpoints(http, context);
    registerCaxtorEndpoints(http, context);
    registerRetaguardaEndpoints(http, context);
    registerBatchEndpoints(http, context);
    registerNfeEndpoints(http, context);
    registerSpreadsheetEndpoints(http, context);
    for (auto &family : extraFamilies)
        family(http, context);
    sandbox::refuseUnroutedBodies(http);

    // A thousand requests per connection at most, a common setting of real servers.
    http.set_keep_alive_max_count(options.keepAlive ? 1000 : 1);
    // An answer's head and body go out as separate writes: without this, the body waits for
    // the client's delayed acknowledgement of the head on a kept-alive connection (40 ms).
    http.set_tcp_nodelay(true);
    // Slices of photos and sales run to tens of megabytes; anything far beyond is a mistake.
    http.set_payload_max_length(options.maxBodyBytes);
    sandbox::refuseUnreadableBodies(http, options.maxBodyBytes);

    // Called for every status of 400 or more; only unanswered requests get a body here.
    http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return;
        if (res.status == 404)
            sandbox::sendFailure(res, 404, sandbox::routeNotFoundMessage);
        else
            sandbox::sendFailure(res, res.status,
                                 "Requisicao recusada (HTTP " + std::to_string(res.status) + ").");
    });
    http.set_exception_handler(
        [](const httplib::Request &req, httplib::Response &res, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
            std::cerr << "trasvik-sandbox: " << req.method << ' ' << req.path << " failed: " << what
                      << std::endl;
            if (diskFull(error))
                sandbox::sendFailure(res, 507, "Sem espaco em disco no servico de testes.");
            else
                sandbox::sendFailure(res, 500, "Erro interno do servico de testes.");
        });
    if (options.logRequests) {
        // Method, path and status only: bodies and headers carry passwords and tokens.
        http.set_logger([](const httplib::Request &req, const httplib::Response &res) {
            std::cout << req.method << ' ' << req.path << ' ' << res.status << std::endl;
        });
    }
}

SandboxServer::SandboxServer(SandboxOptions options)
    : d(std::make_unique<Impl>(std::move(options))) {
    d->store.ensureDemoUser(d->options.demoUser, d->options.demoPassword);
    for (const auto &[login, password] : d->options.users)
        d->store.ensureUser(login, password);
}

SandboxServer::~SandboxServer() {
    stop();
}

void SandboxServer::addEndpoints(EndpointFamily family) {
    if (d->started)
        throw std::logic_error("SandboxServer::addEndpoints after start()");
    d->extraFamilies.push_back(std::move(family));
}

int SandboxServer::start() {
    if (d->started)
        throw std::logic_error("SandboxServer::start() called twice");
    d->started = true;
    d->configure();
    // After every family made its tables, which a full disk would stop.
    if (d->options.maxDatabasePages > 0) {
        d->store.withDatabase([&](SQLite::Database &db) {
            db.exec("PRAGMA max_page_count = " + std::to_string(d->options.maxDatabasePages));
        });
    }

    const auto &host = d->options.host;
    sandbox::listenExclusively(d->http);
    if (d->options.port == 0) {
        d->port = d->http.bind_to_any_port(host);
    } else if (d->http.bind_to_port(host, d->options.port)) {
        d->port = d->options.port;
    }
    if (d->port <= 0)
        throw std::runtime_error(sandbox::bindFailureText(host, d->options.port));
    d->http.widenListenQueue();

    d->thread = std::thread([impl = d.get()] {
        impl->http.listen_after_bind();
        impl->listenEnded = true;
    });
    // The socket already accepts connections; wait for the loop so that stop() reaches it.
    while (!d->http.is_running() && !d->listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return d->port;
}

void SandboxServer::stop() {
    // Makes stop() harmless before start() and when repeated, as when the destructor follows an
    // explicit call.
    if (!d->thread.joinable())
        return;
    d->http.stop();
    d->thread.join();
}

int SandboxServer::port() const {
    return d->port;
}

std::string SandboxServer::baseUrl() const {
    // Uses the bound port rather than options.port, so the address is usable after start() even
    // when a free port was asked for.
    return "http://" + d->options.host + ":" + std::to_string(d->port);
}

const SandboxOptions &SandboxServer::options() const {
    return d->options;
}

SandboxStore &SandboxServer::store() {
    return d->store;
}
