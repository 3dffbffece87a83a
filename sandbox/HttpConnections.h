#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sandbox {

// What one connection may cost the server. The library's own connection loop gives a
// connection one of a few worker threads for as long as it stays open and waits for each byte
// of a head anew, so a few hundred slow or idle clients would hold every worker.
struct ConnectionLimits {
    std::chrono::milliseconds headTimeout{10000}; // the whole head of a request
    std::chrono::milliseconds idleTimeout{5000};  // a connection waiting for its next request
    std::chrono::milliseconds readTimeout{5000};  // each wait for body bytes
    std::chrono::milliseconds writeTimeout{5000};
    // After the answer of a connection that is closed: how long bytes still coming in are read
    // and dropped, so that the client sees the answer rather than a reset.
    std::chrono::milliseconds lingerTimeout{2000};
    std::size_t maxHeadBytes = 64 * 1024;
    // Bytes after a head, framing included; the body handlers enforce the decoded limit.
    std::size_t maxRawBodyBytes = std::size_t(300) * 1024 * 1024;
    std::size_t maxConnections = 4096; // served at once, one thread each; further ones wait
};

// An httplib::Server whose connections each get a thread of their own (up to
// maxConnections), with deadlines from ConnectionLimits, request headers as sent (the library
// would percent-decode their values) and a listen queue of its own size.
class BoundedServer : public httplib::Server {
public:
    explicit BoundedServer(ConnectionLimits limits);

    // After bind_to_port / bind_to_any_port: the library listens with room for 5 waiting
    // connections, which drops new ones while a crowd connects.
    void widenListenQueue();

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits limits_;
    socket_t listenSocket_ = INVALID_SOCKET;
};

// The header lines of a request head as sent: name and value without the blanks around it.
// Lines without a name and colon are skipped, and so are the names the library sets itself
// (REMOTE_ADDR, REMOTE_PORT, LOCAL_ADDR, LOCAL_PORT).
std::vector<std::pair<std::string, std::string>> headersAsSent(std::string_view head);

// For a refusal sent before the request's body was read: the connection ends after the answer.
void closeAfterAnswer(httplib::Response &res);

} // namespace sandbox
