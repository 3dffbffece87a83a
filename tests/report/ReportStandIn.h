/*
 * Starts a SandboxServer on a given data folder, logs in as its demo user and keeps the resulting
 * session beside the server. Tests read the session for the address and token, and call stored()
 * to count a batch's records straight from the server's store, without a request.
 */
#pragma once

#include "CaxtorStore.h"
#include "SandboxServer.h"
#include "service/HttpClient.h"
#include "service/Login.h"
#include "support/AwaitTask.h"

#include <QString>
#include <map>
#include <memory>
#include <string>

namespace report_test {

// The stand-in over a data folder that can outlive it, logged in as its demo user.
struct StandIn {
    std::unique_ptr<SandboxServer> server;
    TrasvikSession session;

    explicit StandIn(const QString &dataDir,
                     std::map<std::string, std::string> failEndpoints = {}) {
        SandboxOptions options;
        options.dataDir = dataDir.toStdString();
        // Port 0 lets the system pick a free port, so baseUrl() is read only after start().
        options.port = 0;
        options.failEndpoints = std::move(failEndpoints);
        server = std::make_unique<SandboxServer>(options);
        server->start();
        HttpClient http;
        session =
            test_support::awaitTask(requestLogin(http, QString::fromStdString(server->baseUrl()),
                                                 QString::fromStdString(options.demoUser),
                                                 QString::fromStdString(options.demoPassword)));
    }

    std::int64_t stored(std::int64_t batch, const char *kind) {
        return sandbox::caxtorRecordCount(server->store(), batch, kind);
    }
};

} // namespace report_test
