#include "Endpoints.h"
#include "Envelope.h"
#include "TokenCheck.h"

// The only /api/base-import/ endpoint without a token: it hands one out.
void registerLoginEndpoints(httplib::Server &server, SandboxContext &context) {
    sandbox::openPost(
        server, "/api/base-import/spreadsheet/login", context.options.maxLoginBodyBytes,
        [&context](const httplib::Request &req, httplib::Response &res) {
            const auto body = sandbox::readObjectBody(req, res);
            if (!body)
                return;
            const auto identifier = sandbox::textField(*body, "identifier");
            const auto password = sandbox::textField(*body, "password");
            if (identifier.empty() || password.empty()) {
                sandbox::sendFailure(res, 400, "Informe usuario e senha.");
                return;
            }
            const auto user = context.store.checkCredentials(identifier, password);
            if (!user) {
                sandbox::sendFailure(res, 401, "Usuario ou senha invalidos.");
                return;
            }
            sandbox::sendJson(
                res, 200,
                sandbox::Json{{"ok", true},
                              {"token", context.store.issueToken(*user)},
                              {"user", {{"name", user->name}, {"login", identifier}}}});
        });
}
