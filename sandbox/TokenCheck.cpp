/*
 * Wraps HTTP handlers in the checks a request must pass before its endpoint runs. A pre-routing
 * step first turns away encoded and oversized bodies; then the route's wrapper looks up the token
 * where one is needed, reads the body under a limit and checks its shape. Protected requests are
 * also recorded and may be failed on purpose. Refusals sent while a body is still unread close the
 * connection, because the leftover bytes would be taken for the next request. The catch-all routes
 * for unknown paths have to be registered after the real ones.
 */
#include "TokenCheck.h"

#include "BodyNesting.h"
#include "Envelope.h"
#include "HttpConnections.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace sandbox {
namespace {

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // The text holds a non-blank character at this point, so the second search succeeds. For " ab
    // " first is 1 and the last is 2, giving a length of 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The message of a failure asked for with --fail-endpoint, if path is one.
std::optional<std::string> injectedFailure(const SandboxOptions &options, std::string_view path) {
    constexpr std::string_view apiPrefix = "/api/base-import/";
    if (options.failEndpoints.empty() || !path.starts_with(apiPrefix))
        return std::nullopt;
    // Keys are the exact remainder of the path: "/api/base-import/caxtor/sales" is looked up as
    // "caxtor/sales".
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

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // std::tolower is undefined for negative values, which a plain char above 127 can
               // have; hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// A chunked body announces no length, so Transfer-Encoding alone counts as a body. With neither
// header, or with a length of 0, nothing is left on the connection and it can be kept.
bool hasBody(const httplib::Request &req) {
    return req.has_header("Transfer-Encoding") ||
           (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

// A refusal before the body was read: the rest of the body is still on its way, so the
// connection cannot carry another request.
void refuseUnread(const httplib::Request &req, httplib::Response &res, int status,
                  const std::string &message) {
    sendFailure(res, status, message);
    if (hasBody(req))
        closeAfterAnswer(res);
}

std::string refusalText(int status) {
    return "Requisicao recusada (HTTP " + std::to_string(status) + ").";
}

// Glibc keeps freed memory of a large body for later; hand it back once such a body is done.
void releaseMemoryAfter(std::size_t bodyBytes) {
#ifdef __GLIBC__
    // The threshold is 16 MiB (16 << 20 = 16777216 bytes); smaller bodies are not worth a trim of
    // the whole heap.
    if (bodyBytes >= (std::size_t(16) << 20))
        malloc_trim(0);
#else
    (void)bodyBytes;
#endif
}

// Reads req's body, at most `limit` bytes, into a copy of req and passes that to `next`; a
// larger or broken body is refused before more of it is held.
void withBody(const httplib::Request &req, httplib::Response &res,
              const httplib::ContentReader &reader, std::size_t limit,
              const std::function<void(const httplib::Request &)> &next) {
    const auto type = req.get_header_value("Content-Type");
    // A prefix comparison, because the type is usually followed by parameters such as the
    // boundary.
    if (startsWithNoCase(type, "multipart/form-data")) {
        refuseUnread(req, res, 415, multipartBodyMessage);
        return;
    }
    // The library's own limit for form bodies, which it would otherwise parse.
    if (startsWithNoCase(type, "application/x-www-form-urlencoded"))
        limit = std::min<std::size_t>(limit, 8192);
    std::size_t bodyBytes = 0;
    {
        // The inner block exists for the memory: the copy and its body must be destroyed before
        // releaseMemoryAfter runs, or there would be nothing to hand back.
        httplib::Request full = req; // all but the body, which is still unread
        if (hasBody(req)) {
            if (!req.has_header("Transfer-Encoding")) {
                // The announced length counts only without Transfer-Encoding; a chunked body is
                // measured while it arrives. A length equal to the limit is accepted.
                const auto length = req.get_header_value<std::uint64_t>("Content-Length");
                if (length > limit) {
                    refuseUnread(req, res, 413, refusalText(413));
                    return;
                }
                // Comes after the limit check, so a header cannot cause a larger reservation than
                // the limit.
                full.body.reserve(std::size_t(length));
            }
            bool tooLarge = false;
            const bool read = reader([&](const char *data, std::size_t size) {
                // Checked before appending, so the held body stays within the limit. With a limit
                // of 8192 and 8000 bytes held, a piece of 300 makes 8300 and is dropped; returning
                // false then stops the reader.
                tooLarge = full.body.size() + size > limit;
                if (!tooLarge)
                    full.body.append(data, size);
                return !tooLarge;
            });
            if (!read) {
                // The reader reports failure both when the callback stopped it and when the
                // transfer broke; tooLarge tells the two apart.
                const int status = tooLarge ? 413 : 400;
                sendFailure(res, status, refusalText(status));
                closeAfterAnswer(res);
                return;
            }
        }
        // Kept outside the block because the size is still needed once the body is gone.
        bodyBytes = full.body.size();
        next(full);
    }
    releaseMemoryAfter(bodyBytes);
}

// The handler of an authorised request, with the checks described in the header.
void runGuarded(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                const ProtectedHandler &handler, const SandboxUser &user) {
    // Recording comes first, so requests refused for their shape and those failed on purpose are
    // in the record too.
    context.store.recordReceived(req.method, req.path, req.body, user);
    if (refusedTooDeep(req, res))
        return;
    // Placed after the shape check: a body nested too deep gets that refusal even at an endpoint
    // set to fail.
    if (const auto failure = injectedFailure(context.options, req.path)) {
        sendFailure(res, 422, *failure);
        return;
    }
    handler(req, res, user);
}

} // namespace

std::string requestToken(const httplib::Request &req) {
    // Request::get_header_value would end a value at its first NUL byte.
    const auto header = [&req](const char *name) {
        const auto it = req.headers.find(name);
        return it == req.headers.end() ? std::string() : trimmed(it->second);
    };
    // A header that is present but blank counts as absent, and the search goes on to the next one.
    if (auto token = header("X-Trasvik-Token"); !token.empty())
        return token;
    const auto authorization = header("Authorization");
    constexpr std::string_view scheme = "bearer ";
    // The value is already trimmed, so being longer than the scheme means that a token follows.
    // "Basic ..." or a lone "Bearer" falls through to the last header.
    if (authorization.size() > scheme.size()) {
        std::string prefix = authorization.substr(0, scheme.size());
        for (auto &c : prefix)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (prefix == scheme)
            return trimmed(authorization.substr(scheme.size()));
    }
    return header("X-Spreadsheet-Import-Token");
}

std::optional<SandboxUser> requestUser(const httplib::Request &req, SandboxStore &store) {
    // A request without a token reaches the store as an empty string.
    return store.userForToken(requestToken(req));
}

void openPost(httplib::Server &server, const std::string &path, std::size_t maxBodyBytes,
              httplib::Server::Handler handler) {
    server.Post(path, [maxBodyBytes, handler = std::move(handler)](
                          const httplib::Request &req, httplib::Response &res,
                          const httplib::ContentReader &reader) {
        // Unlike the protected routes, these requests are neither recorded nor subject to
        // failEndpoints.
        withBody(req, res, reader, maxBodyBytes, [&](const httplib::Request &full) {
            if (!refusedTooDeep(full, res))
                handler(full, res);
        });
    });
}

void openGet(httplib::Server &server, const std::string &path, httplib::Server::Handler handler) {
    server.Get(path,
               [handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
                   if (!refusedTooDeep(req, res))
                       handler(req, res);
               });
}

void protectedPost(httplib::Server &server, SandboxContext &context, const std::string &path,
                   ProtectedHandler handler) {
    // The context is captured by reference and must outlive the server's routes; the handler is
    // moved into the route.
    server.Post(path, [&context, handler = std::move(handler)](
                          const httplib::Request &req, httplib::Response &res,
                          const httplib::ContentReader &reader) {
        // The token comes before the body: without one, nothing of the body is read.
        const auto user = requestUser(req, context.store);
        if (!user) {
            refuseUnread(req, res, 401, missingTokenMessage);
            return;
        }
        // The callback runs before withBody returns, so capturing the local user by reference is
        // sound.
        withBody(req, res, reader, context.options.maxBodyBytes, [&](const httplib::Request &full) {
            runGuarded(context, full, res, handler, *user);
        });
    });
}

void protectedGet(httplib::Server &server, SandboxContext &context, const std::string &path,
                  ProtectedHandler handler) {
    server.Get(path, [&context, handler = std::move(handler)](const httplib::Request &req,
                                                              httplib::Response &res) {
        const auto user = requestUser(req, context.store);
        if (!user) {
            sendFailure(res, 401, missingTokenMessage);
            return;
        }
        // From here a GET takes the same path as a protected POST, including the record and the
        // failures on purpose.
        runGuarded(context, req, res, handler, *user);
    });
}

void refuseUnreadableBodies(httplib::Server &server, std::size_t maxBodyBytes) {
    // The library keeps a single pre-routing handler, so setting another one elsewhere would
    // replace these checks.
    server.set_pre_routing_handler(
        [maxBodyBytes](const httplib::Request &req, httplib::Response &res) {
            using Result = httplib::Server::HandlerResponse;
            const auto encoding = req.get_header_value("Content-Encoding");
            if (!encoding.empty() && !startsWithNoCase(encoding, "identity")) {
                refuseUnread(req, res, 415, encodedBodyMessage);
                return Result::Handled;
            }
            // A chunked request passes even if it names a length; withBody counts its bytes
            // instead. Routes with a smaller limit of their own also apply it there.
            if (req.has_header("Content-Length") && !req.has_header("Transfer-Encoding") &&
                req.get_header_value<std::uint64_t>("Content-Length") > maxBodyBytes) {
                refuseUnread(req, res, 413, refusalText(413));
                return Result::Handled;
            }
            // Unhandled lets the library go on to the routes.
            return Result::Unhandled;
        });
}

void refuseUnroutedBodies(httplib::Server &server) {
    // The unused reader parameter matters: it selects the library's kind of route that is called
    // before the body is read.
    const auto notFound = [](const httplib::Request &req, httplib::Response &res,
                             const httplib::ContentReader &) {
        refuseUnread(req, res, 404, routeNotFoundMessage);
    };
    // The pattern matches every path, and the library takes the first match in order of
    // registration. Routes with a reader are also tried before those without, so a POST, PUT,
    // PATCH or DELETE route registered without a reader would no longer be reached.
    server.Post(".*", notFound);
    server.Put(".*", notFound);
    server.Patch(".*", notFound);
    server.Delete(".*", notFound);
}

} // namespace sandbox
