#pragma once

#include "service/HttpClient.h"

HttpHeaders loginHeaders();
// Content type plus X-Trasvik-Token with the trimmed token, left out when that is empty.
HttpHeaders tokenHeaders(const QString &token);
// Content type plus Authorization "Bearer <token>" and X-Spreadsheet-Import-Token, untrimmed.
HttpHeaders bearerHeaders(const QString &token);
