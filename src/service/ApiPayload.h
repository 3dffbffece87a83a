#pragma once

#include "service/HttpClient.h"
#include "service/Json.h"

#include <QString>
#include <qcorotask.h>

// Decodes the body of every answer of the import service and of the update host into a
// JSON object, or throws Failure::program with a Portuguese text telling what the server
// really sent. Looks at the status only for redirects and for the texts of its messages.
Json decodeApiPayload(const HttpResponse &response);

// The same for an answer that may be large: one above about 1 MB is decoded on a worker
// thread, so that the event loop goes on meanwhile. Throws what decodeApiPayload throws.
QCoro::Task<Json> decodeApiPayloadAsync(HttpResponse response);

// One line of plain text out of an HTML or text body, at most 243 characters. Reads only as
// much of a long text as those characters need.
QString plainTechnicalResponse(const QString &text);

// The success rule of every call: status below 400 and `ok` is the boolean true.
bool isApiSuccess(const HttpResponse &response, const Json &payload);

// Throws Failure::program with the payload's `message` (its text form), or with
// fallbackMessage when `message` is absent or null, unless the call succeeded.
void requireApiSuccess(const HttpResponse &response, const Json &payload,
                       const QString &fallbackMessage);
