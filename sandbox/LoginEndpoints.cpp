#include "Endpoints.h"
#include "Envelope.h"
#include "LoginThrottle.h"
#include "TokenCheck.h"

#include <memory>

namespace {
constexpr const char *tooManyLoginsMessage =
    "Muitas tentativas de login sem sucesso. Aguarde um pouco e tente de novo.";
}

// The only /api/base-import/ endpoint without a token: it hands one out.
void registerLoginEndpoints(httplib::Server &server, SandboxContext &context) {
    const auto &o = context.options;
    auto throttle = std::make_shared<sandbox::LoginThrottle>(sandbox::LoginThrottle::Settings{
        o.loginFreeFailures, std::chrono::milliseconds(o.loginDelayMs),
        std::chrono::milliseconds(o.loginMaxDelayMs)});
    sandbox::openPost(
        server, "/api/base-import/spreadsheet/login", o.maxLoginBodyBytes,
        [&context, throttle](const httplib::Request &req, httplib::Response &res) {
            const auto body = sandbox::readObjectBody(req, res);
            if (!body)
                return;
            const auto identifier = sandbox::textField(*body, "identifier");
            const auto password = sandbox::textField(*body, "password");
            if (identifier.empty() || password.empty()) {
                sandbox::sendFailure(res, 400, "Informe usuario e senha.");
                return;
            }
            if (throttle->holdsBack(identifier, req.remote_addr)) {
                sandbox::sendFailure(res, 429, tooManyLoginsMessage);
                return;
            }
            const auto user = context.store.checkCredentials(identifier, password);
            if (!user) {
                throttle->failed(identifier, req.remote_addr);
                sandbox::sendFailure(res, 401, "Usuario ou senha invalidos.");
                return;
            }
            throttle->succeeded(identifier);
            sandbox::sendJson(
                res, 200,
                sandbox::Json{{"ok", true},
                              {"token", context.store.issueToken(*user)},
                              {"user", {{"name", user->name}, {"login", identifier}}}});
        });
}
