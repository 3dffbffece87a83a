#include "service/HttpResponse.h"

std::optional<QString> HttpResponse::header(const QString &lowerCaseName) const {
    const auto found = headers.constFind(lowerCaseName);
    if (found == headers.constEnd())
        return std::nullopt;
    return *found;
}
