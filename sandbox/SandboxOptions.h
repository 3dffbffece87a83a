#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Everything the stand-in can be told at start. The defaults describe a current build
// (nothing to update) and a demo user whose password is only a setting, never printed.
struct SandboxOptions {
    std::string dataDir = "sandbox-data";
    std::string host = "127.0.0.1";
    int port = 8765; // 0 picks a free port
    std::string demoUser = "demo";
    std::string demoPassword = "trasvik-demo";
    // Further users (login, password), created or updated at start like the demo user, so that
    // a person or a test can see what one user may do with another's data.
    std::vector<std::pair<std::string, std::string>> users;
    std::string manifestVersion = "0.2.0";
    int manifestBuild = 10;
    int manifestMinBuild = 10;
    std::string manifestDownloadUrl;
    std::string manifestNotes;
    bool logRequests = false; // one line per request on stdout: method, path, status
    // Endpoints that answer 422 {"ok": false, "message"} once the token is checked, so a person
    // can see how the program takes a failure: path under /api/base-import/ (e.g.
    // "caxtor/sales") -> message, empty for a default one.
    std::map<std::string, std::string> failEndpoints;
    // The back-office package: largest upload and largest unpacked content accepted, and a
    // pause spread over every staging page so that a person or a test sees the status polls.
    // 3 GB unpacked holds a large customer's folder: one table at the 2 GB that a dBase file
    // can address (the product movements, by far the largest) and 1 GB for the other twelve
    // tables and their memo files.
    std::int64_t retaguardaMaxUploadBytes = std::int64_t(2) << 30;
    std::int64_t retaguardaMaxUnpackedBytes = std::int64_t(3) << 30;
    int slowPagesMs = 0;
    // Connections carry many requests, as a real service's do. Off for servers inside tests:
    // stop() then waits for every idle kept-alive connection to time out (five seconds).
    bool keepAlive = false;

    // Requests: the largest body of an endpoint with a token, and of the login, which has none
    // (so little is read before a password is checked). Tests make them small.
    std::size_t maxBodyBytes = std::size_t(256) << 20;
    std::size_t maxLoginBodyBytes = std::size_t(1) << 20;
    // Connections: the whole head of a request, and a connection without a request.
    int headTimeoutMs = 10000;
    int idleTimeoutMs = 5000;
    // The `received` log: a body above receivedBodyMaxBytes is kept as its size and SHA-256,
    // and only the newest receivedMaxRows requests are kept.
    std::size_t receivedBodyMaxBytes = 4096;
    std::int64_t receivedMaxRows = 10000;
    // How long a login's token works (a whole import of a large base fits in it).
    std::int64_t tokenLifetimeSeconds = 24 * 3600;
    // Failed logins: after loginFreeFailures in a row for one login (four times as many from one
    // address) that login (or address) is refused for loginDelayMs, doubling with every further
    // failure up to loginMaxDelayMs.
    int loginFreeFailures = 10;
    int loginDelayMs = 1000;
    int loginMaxDelayMs = 60000;
    // SQLite's page limit for the database and the request log (0: none), so a test can fill
    // the disk.
    std::int64_t maxDatabasePages = 0;
};
