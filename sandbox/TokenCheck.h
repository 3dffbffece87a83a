#pragma once

#include "SandboxContext.h"

#include <httplib.h>

#include <functional>
#include <optional>
#include <string>

namespace sandbox {

// The token of the first present header among X-Trasvik-Token (trimmed),
// Authorization "Bearer <token>" and X-Spreadsheet-Import-Token, as sent; "" when none is.
std::string requestToken(const httplib::Request &req);
std::optional<SandboxUser> requestUser(const httplib::Request &req, SandboxStore &store);

using ProtectedHandler =
    std::function<void(const httplib::Request &, httplib::Response &, const SandboxUser &)>;

// Every /api/base-import/ endpoint except the login goes through these: without a valid token
// the answer is 401 with an error envelope, before the body is read; with one, the body is read
// (413 above SandboxOptions::maxBodyBytes), the request is recorded, a body nested too deep or
// too large a tree is refused (422, BodyNesting.h), and then the handler runs, unless the
// options fail the endpoint (422 with the chosen message).
void protectedPost(httplib::Server &server, SandboxContext &context, const std::string &path,
                   ProtectedHandler handler);
void protectedGet(httplib::Server &server, SandboxContext &context, const std::string &path,
                  ProtectedHandler handler);

// The endpoints without a token (the login, the update manifest): only the body checks, with a
// body limit of their own.
void openPost(httplib::Server &server, const std::string &path, std::size_t maxBodyBytes,
              httplib::Server::Handler handler);
void openGet(httplib::Server &server, const std::string &path, httplib::Server::Handler handler);

inline constexpr const char *missingTokenMessage = "Token ausente ou invalido.";
// What an endpoint named in SandboxOptions::failEndpoints answers when given no message.
inline constexpr const char *injectedFailureMessage = "Falha simulada pelo servico de testes.";
inline constexpr const char *routeNotFoundMessage = "Rota nao encontrada.";
inline constexpr const char *encodedBodyMessage =
    "Corpo comprimido nao suportado: envie o corpo sem Content-Encoding.";
inline constexpr const char *multipartBodyMessage =
    "Envie o corpo como JSON (Content-Type: application/json).";

// Refuses, for every route, a body the stand-in would have to inflate (415) and one whose
// Content-Length is above maxBodyBytes (413), before anything of it is read.
void refuseUnreadableBodies(httplib::Server &server, std::size_t maxBodyBytes);

// After every route: a POST, PUT, PATCH or DELETE that no route takes gets 404 without its body
// being read (the library would read it whole first).
void refuseUnroutedBodies(httplib::Server &server);

} // namespace sandbox
