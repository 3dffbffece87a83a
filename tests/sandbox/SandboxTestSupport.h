#pragma once

#include "Envelope.h"
#include "SandboxServer.h"
#include "TokenCheck.h"

#include <QTemporaryDir>
#include <httplib.h>

// A server of the stand-in in a test's folder, on a free port, with a known demo password.
inline SandboxOptions optionsIn(const QTemporaryDir &dir) {
    SandboxOptions options;
    options.dataDir = dir.path().toStdString();
    options.port = 0;
    options.demoPassword = "correct horse";
    return options;
}

// A protected endpoint standing for the ones later features add: {"ok": true, "user": <login>}.
inline constexpr const char *echoPath = "/api/base-import/test/echo";

inline void addEchoEndpoint(SandboxServer &server) {
    server.addEndpoints([](httplib::Server &http, SandboxContext &context) {
        sandbox::protectedPost(
            http, context, echoPath,
            [](const httplib::Request &, httplib::Response &res, const SandboxUser &user) {
                sandbox::sendJson(res, 200, sandbox::Json{{"ok", true}, {"user", user.login}});
            });
    });
}
