#pragma once

#include "service/HttpClient.h"

#include <QString>

// The body of a response as text, decoded strictly in the charset its "content-type" names:
// UTF-8 for application/json without a charset, UTF-8, ISO-8859-1 or US-ASCII when the
// charset parameter names one of them, ISO-8859-1 otherwise. Throws Failure::platform when a
// byte is invalid in that charset or the header cannot be parsed.
QString decodeResponseText(const HttpResponse &response);
