#pragma once

#include "service/HttpClient.h"
#include "service/Json.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <qcorotask.h>

struct TrasvikUpdateManifest {
    QString version;
    std::int64_t build = 0;
    std::int64_t minBuild = 0;
    QString downloadUrl;
    QString notes;

    static TrasvikUpdateManifest fromJson(const Json &object);
    // Any build newer than the running one is mandatory.
    bool isMandatoryFor(std::int64_t runningBuild) const;
};

inline constexpr std::chrono::milliseconds updateCheckTimeout{12000};
// A manifest is a few hundred bytes; more than this is not one.
inline constexpr qint64 updateManifestBodyLimit = 1024 * 1024;

// "127.0.0.1:8765" out of "http://127.0.0.1:8765": the host as the gate names it.
QString updateHostName(const QString &updateHostOrigin);

// The manifest out of the update host's answer and its decoded payload when it announces a
// build newer than runningBuild, nullopt otherwise; the reading part of fetchMandatoryUpdate.
std::optional<TrasvikUpdateManifest> mandatoryUpdateFromAnswer(const HttpResponse &response,
                                                               const Json &payload,
                                                               std::int64_t runningBuild);

// GETs <origin>/trasvik.json and returns the manifest when it announces a mandatory
// update, nullopt when the running build is current. Throws Failure otherwise.
QCoro::Task<std::optional<TrasvikUpdateManifest>>
fetchMandatoryUpdate(HttpClient &http, QString updateHostOrigin,
                     std::chrono::milliseconds timeout = updateCheckTimeout);
