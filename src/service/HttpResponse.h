#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

struct HttpResponse {
    int status = 0;
    QMap<QString, QString> headers; // names in lower case
    QByteArray body;

    // The header's value, or nullopt when the response did not carry it.
    std::optional<QString> header(const QString &lowerCaseName) const;
};
