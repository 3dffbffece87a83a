#pragma once

#include "Envelope.h"
#include "SandboxServer.h"
#include "service/HttpClient.h"
#include "service/Login.h"
#include "service/TrasvikSession.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <httplib.h>
#include <memory>
#include <optional>
#include <string>

namespace test_support {

// An answer of the stand-in: status 0 when none came, body discarded (null) when it is no JSON.
struct StandInAnswer {
    int status = 0;
    sandbox::Json body;
    std::string message() const { return body.value("message", ""); }
};

// The headers a request carries: the token header of the point-of-sale, back-office and batch
// screens, the bearer set of the spreadsheet and NF-e screens, or none.
enum class StandInHeaders { Token, Bearer, None };

// The stand-in service on an ephemeral loopback port with a throw-away data folder, and calls
// to it over HTTP as the program makes them, with the demo user's token. The server keeps its
// data in root()/data (a test may keep its own files beside it in root()), or in a folder given
// at construction, which may then outlive it.
class InProcessSandbox {
public:
    // dataDir: a folder that outlives the stand-in; by default one of its own.
    explicit InProcessSandbox(SandboxOptions options = {}, QString dataDir = {})
        : m_externalDataDir(std::move(dataDir)) {
        restart(std::move(options));
    }

    // A new server over the same data folder (what it stored stays), with these options.
    void restart(SandboxOptions options = {}) {
        m_server.reset();
        QDir().mkpath(dataDir());
        options.dataDir = dataDir().toStdString();
        options.port = 0;
        m_options = options;
        m_server = std::make_unique<SandboxServer>(options);
        m_server->start();
        m_token.reset();
    }
    // Stops the server (closing its database); restart() starts one again.
    void stop() { m_server.reset(); }

    QString baseUrl() const { return QString::fromStdString(m_server->baseUrl()); }
    SandboxServer &server() { return *m_server; }
    const SandboxOptions &options() const { return m_options; }
    QString root() const { return m_root.path(); }
    QString dataDir() const {
        return m_externalDataDir.isEmpty() ? m_root.filePath(QStringLiteral("data"))
                                           : m_externalDataDir;
    }

    // The demo user's session as the program's own login gives it.
    TrasvikSession programSession() const {
        HttpClient http;
        return awaitTask(requestLogin(http, baseUrl(), QString::fromStdString(m_options.demoUser),
                                      QString::fromStdString(m_options.demoPassword)));
    }

    // The token of the calls: the demo user's, logged in once per server, unless useToken()
    // gave another. Empty when the login failed.
    const std::string &token() {
        if (!m_token)
            m_token = login(m_options.demoUser, m_options.demoPassword);
        return *m_token;
    }
    // Another token for the calls that follow (a second user's, a stale one).
    void useToken(std::string token) { m_token = std::move(token); }
    // Logs in over HTTP as the program does; the token, or "" when the login failed.
    std::string login(const std::string &identifier, const std::string &password) {
        const auto res =
            client().Post("/api/base-import/spreadsheet/login",
                          sandbox::Json{{"identifier", identifier}, {"password", password}}.dump(),
                          "application/json");
        return res && res->status == 200 ? sandbox::Json::parse(res->body).value("token", "")
                                         : std::string();
    }

    StandInAnswer post(const std::string &path, const std::string &body,
                       StandInHeaders headers = StandInHeaders::Token) {
        return answerOf(client().Post(path, headersFor(headers), body, "application/json"));
    }
    StandInAnswer post(const std::string &path, const sandbox::Json &body,
                       StandInHeaders headers = StandInHeaders::Token) {
        return post(path, body.dump(), headers);
    }
    StandInAnswer get(const std::string &path, StandInHeaders headers = StandInHeaders::Token) {
        return answerOf(client().Get(path, headersFor(headers)));
    }

private:
    httplib::Client client() const { return httplib::Client(m_server->baseUrl()); }

    httplib::Headers headersFor(StandInHeaders kind) {
        httplib::Headers headers;
        if (kind == StandInHeaders::Token) {
            headers.emplace("X-Trasvik-Token", token());
        } else if (kind == StandInHeaders::Bearer) {
            headers.emplace("Authorization", "Bearer " + token());
            headers.emplace("X-Spreadsheet-Import-Token", token());
        }
        return headers;
    }

    static StandInAnswer answerOf(const httplib::Result &res) {
        if (!res)
            return {};
        return {res->status, sandbox::Json::parse(res->body, nullptr, false)};
    }

    QTemporaryDir m_root;
    QString m_externalDataDir;
    SandboxOptions m_options;
    std::unique_ptr<SandboxServer> m_server;
    std::optional<std::string> m_token;
};

} // namespace test_support
