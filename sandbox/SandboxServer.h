#pragma once

#include "SandboxContext.h"
#include "SandboxOptions.h"
#include "SandboxStore.h"

#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

// The stand-in import service and update host: plain HTTP on the given host, storage in
// SQLite under options.dataDir. Serves on a thread of its own between start() and stop().
class SandboxServer {
public:
    using EndpointFamily = std::function<void(httplib::Server &, SandboxContext &)>;

    // Opens (or creates) the data folder and database and sets up the demo user and the
    // further users of the options (std::invalid_argument for one that cannot be).
    explicit SandboxServer(SandboxOptions options);
    ~SandboxServer();
    SandboxServer(const SandboxServer &) = delete;
    SandboxServer &operator=(const SandboxServer &) = delete;

    // Extra endpoints, e.g. for a test; only before start().
    void addEndpoints(EndpointFamily family);

    // Binds and starts serving; returns the bound port (a free one when options.port is 0).
    // Throws std::runtime_error when the address cannot be bound. Once per object.
    int start();
    void stop();

    int port() const;
    std::string baseUrl() const; // "http://host:port"
    const SandboxOptions &options() const;
    SandboxStore &store();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
