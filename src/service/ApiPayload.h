#pragma once

#include "service/HttpClient.h"
#include "service/Json.h"

#include <QString>
#include <cstdint>
#include <qcorotask.h>

// What one answer may cost once decoded, whatever its size: a value costs the tree tens of bytes
// even when the text spends two on it. Real answers hold some thousands of values and objects
// of some tens of keys.
inline constexpr std::uint64_t maximumAnswerValues = 1'000'000;
inline constexpr std::uint64_t maximumAnswerKeysPerObject = 10'000;
// One text of an answer: far above any name, message or list of them written as one text.
inline constexpr std::uint64_t maximumAnswerTextBytes = 16 * 1024 * 1024;

// Decodes every answer of the import service and of the update host into a JSON object, or
// throws Failure::program with a Portuguese text telling what the server really sent (or that
// the answer would cost more than the limits above). Looks at the status only for redirects
// and for the texts of its messages. An answer above about 1 MB is decoded on a worker thread,
// so that the event loop goes on meanwhile; program code decodes only through this.
QCoro::Task<Json> decodeApiPayloadAsync(HttpResponse response);

// The decoding itself, where it runs: for workers, tests and fuzz targets.
Json decodeApiPayload(const HttpResponse &response);

// A decoded answer, whatever its status and `ok`. The payload of a body above about 1 MB, which
// was decoded on a worker thread, is freed on one too when the answer goes.
struct ApiAnswer {
    HttpResponse response;
    Json payload;

    ApiAnswer() = default;
    ApiAnswer(const ApiAnswer &) = default;
    ApiAnswer(ApiAnswer &&) = default;
    ApiAnswer &operator=(const ApiAnswer &) = default;
    ApiAnswer &operator=(ApiAnswer &&) = default;
    ~ApiAnswer();

    // The success rule of every call (status below 400 and `ok` true).
    bool succeeded() const;
    // Throws Failure::program with the answer's `message`, or fallback without one, unless
    // the call succeeded.
    void require(const QString &fallback) const;
};

// Awaits the response and decodes it: the answer of every call of the service.
QCoro::Task<ApiAnswer> decodedAnswer(QCoro::Task<HttpResponse> responding);

// One line of plain text out of an HTML or text body, at most 243 characters. Reads only as
// much of a long text as those characters need.
QString plainTechnicalResponse(const QString &text);

// The success rule of every call: status below 400 and `ok` is the boolean true.
bool isApiSuccess(const HttpResponse &response, const Json &payload);

// Throws Failure::program with the payload's `message` (its text form, cut after 500
// characters as the technical text is), or with
// fallbackMessage when `message` is absent or null, unless the call succeeded.
void requireApiSuccess(const HttpResponse &response, const Json &payload,
                       const QString &fallbackMessage);
