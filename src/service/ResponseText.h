#pragma once

#include "service/HttpResponse.h"

#include <QString>

// The charset a body is read in, after its "content-type": UTF-8 for application/json without
// a charset, UTF-8, ISO-8859-1 or US-ASCII when the charset parameter names one of them,
// ISO-8859-1 otherwise. Throws Failure::platform when the header cannot be parsed.
enum class ResponseCharset { Utf8, Latin1, Ascii };
ResponseCharset responseCharset(const HttpResponse &response);

// Throws Failure::platform when a byte of the body is invalid in that charset. Checks the body
// in small pieces, without decoding it whole.
void requireDecodable(const HttpResponse &response, ResponseCharset charset);

// The body as text, decoded strictly in its charset. Throws as the two above.
QString decodeResponseText(const HttpResponse &response);

// The same, of the body's first maximumBytes only (never half a character), for a glimpse of
// an answer that may be hundreds of megabytes; the whole body must still be decodable.
QString decodeResponseTextStart(const HttpResponse &response, qsizetype maximumBytes);
