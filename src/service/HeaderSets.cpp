/*
 * Builds the header lists for JSON requests; the variants differ in how they carry a token.
 */
#include "service/HeaderSets.h"

namespace {
QPair<QString, QString> jsonContentType() {
    return {QStringLiteral("Content-Type"), QStringLiteral("application/json")};
}
} // namespace

HttpHeaders loginHeaders() {
    return {jsonContentType()};
}

HttpHeaders tokenHeaders(const QString &token) {
    HttpHeaders headers{jsonContentType()};
    const QString trimmed = token.trimmed();
    // A token of blanks alone counts as empty, so its header is not sent.
    if (!trimmed.isEmpty())
        headers.append({QStringLiteral("X-Trasvik-Token"), trimmed});
    return headers;
}

HttpHeaders bearerHeaders(const QString &token) {
    // An empty token is not filtered here: both token headers are still added.
    return {jsonContentType(),
            {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token},
            {QStringLiteral("X-Spreadsheet-Import-Token"), token}};
}
