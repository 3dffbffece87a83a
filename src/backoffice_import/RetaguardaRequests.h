#pragma once

#include "service/HttpClient.h"
#include "service/Json.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <qcorotask.h>
#include <string_view>

// How every request of the back-office import is made: a POST of one compact JSON object to
// the screen's URL field (trimmed, one trailing "/" dropped) followed by the endpoint path,
// with the token header set. The fields are read when the request is built, so an edited URL
// applies from the next request on.

QString normalizedRetaguardaUrl(const QString &urlField);
HttpHeaders retaguardaHeaders(const QString &tokenField);

// Where the requests go: the screen's fields at the moment of the request.
struct RetaguardaEndpoint {
    QString urlField;
    QString tokenField;
};

// A decoded answer, whatever its status and `ok`.
struct RetaguardaAnswer {
    HttpResponse response;
    Json payload;

    bool succeeded() const;
    // Throws Failure::program with the answer's `message`, or fallback without one, unless
    // the call succeeded.
    void require(const QString &fallback) const;
};

// Posts `body` to `path` (which starts with "/api/base-import/retaguarda/") and decodes the
// answer. Throws on transport failures and undecodable bodies, never because of `ok`.
QCoro::Task<RetaguardaAnswer> postRetaguarda(HttpClient &http, RetaguardaEndpoint endpoint,
                                             QString path, Json body);

// A member read as a whole number when the service gave one: absent, null or anything that is
// not a whole number in its text form gives nullopt.
std::optional<std::int64_t> givenWholeNumber(const Json &object, std::string_view key);
// The member when it is an object, else an empty object.
Json objectAt(const Json &object, std::string_view key);

// The package's folder on the service as an upload-chunk answer names it: `source_dir` when
// present and not null (the last chunk's answer), else nullopt.
std::optional<QString> uploadAnswerSourceDir(const Json &payload);
// The issuer an `emitente-lookup` answer found: its `emitente` object. Throws Failure::program
// with the answer's `message`, or "Nao encontrado" without one, when the call failed or the
// answer holds no issuer.
Json foundIssuer(const RetaguardaAnswer &answer);
