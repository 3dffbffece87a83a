#include "TokenCheck.h"

#include "BodyNesting.h"
#include "Envelope.h"

#include <cctype>
#include <string_view>

namespace sandbox {
namespace {

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The message of a failure asked for with --fail-endpoint, if path is one.
std::optional<std::string> injectedFailure(const SandboxOptions &options, std::string_view path) {
    constexpr std::string_view apiPrefix = "/api/base-import/";
    if (options.failEndpoints.empty() || !path.starts_with(apiPrefix))
        return std::nullopt;
    const auto it = options.failEndpoints.find(std::string(path.substr(apiPrefix.size())));
    if (it == options.failEndpoints.end())
        return std::nullopt;
    return it->second.empty() ? std::string(injectedFailureMessage) : it->second;
}

// Every request passes here before its handler reads the body; true when it was refused.
bool refusedTooDeep(const httplib::Request &req, httplib::Response &res) {
    const std::optional<const char *> refusal = bodyShapeRefusal(req.body);
    if (!refusal)
        return false;
    sendFailure(res, 422, *refusal);
    return true;
}

httplib::Server::Handler bounded(httplib::Server::Handler handler) {
    return [handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
        if (!refusedTooDeep(req, res))
            handler(req, res);
    };
}

httplib::Server::Handler guarded(SandboxContext &context, ProtectedHandler handler) {
    return [&context, handler = std::move(handler)](const httplib::Request &req,
                                                    httplib::Response &res) {
        const auto user = requestUser(req, context.store);
        if (!user) {
            sendFailure(res, 401, missingTokenMessage);
            return;
        }
        context.store.recordReceived(req.method, req.path, req.body, *user);
        if (refusedTooDeep(req, res))
            return;
        if (const auto failure = injectedFailure(context.options, req.path)) {
            sendFailure(res, 422, *failure);
            return;
        }
        handler(req, res, *user);
    };
}

} // namespace

std::string requestToken(const httplib::Request &req) {
    if (auto token = trimmed(req.get_header_value("X-Trasvik-Token")); !token.empty())
        return token;
    const auto authorization = trimmed(req.get_header_value("Authorization"));
    constexpr std::string_view scheme = "bearer ";
    if (authorization.size() > scheme.size()) {
        std::string prefix = authorization.substr(0, scheme.size());
        for (auto &c : prefix)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (prefix == scheme)
            return trimmed(authorization.substr(scheme.size()));
    }
    return trimmed(req.get_header_value("X-Spreadsheet-Import-Token"));
}

std::optional<SandboxUser> requestUser(const httplib::Request &req, SandboxStore &store) {
    return store.userForToken(requestToken(req));
}

void openPost(httplib::Server &server, const std::string &path, httplib::Server::Handler handler) {
    server.Post(path, bounded(std::move(handler)));
}

void openGet(httplib::Server &server, const std::string &path, httplib::Server::Handler handler) {
    server.Get(path, bounded(std::move(handler)));
}

void protectedPost(httplib::Server &server, SandboxContext &context, const std::string &path,
                   ProtectedHandler handler) {
    server.Post(path, guarded(context, std::move(handler)));
}

void protectedGet(httplib::Server &server, SandboxContext &context, const std::string &path,
                  ProtectedHandler handler) {
    server.Get(path, guarded(context, std::move(handler)));
}

} // namespace sandbox
