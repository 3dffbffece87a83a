#include "service/UpdateCheck.h"

#include "BuildSettings.h"
#include "service/ApiPayload.h"
#include "service/Failure.h"
#include "service/JsonValues.h"

#include <QUrl>

TrasvikUpdateManifest TrasvikUpdateManifest::fromJson(const Json &object) {
    TrasvikUpdateManifest manifest;
    manifest.version = jsonTextAt(object, "version");
    manifest.build = jsonWholeNumberAt(object, "build");
    manifest.minBuild = jsonWholeNumberAt(object, "min_build");
    manifest.downloadUrl = jsonTextAt(object, "download_url");
    manifest.notes = jsonTextAt(object, "notes");
    return manifest;
}

bool TrasvikUpdateManifest::isMandatoryFor(std::int64_t runningBuild) const {
    return build > runningBuild || minBuild > runningBuild;
}

QString updateHostName(const QString &updateHostOrigin) {
    QUrl url(updateHostOrigin.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return updateHostOrigin.trimmed();
    url.setUserInfo({});
    return url.authority();
}

std::optional<TrasvikUpdateManifest> mandatoryUpdateFromAnswer(const HttpResponse &response,
                                                               std::int64_t runningBuild) {
    const Json payload = decodeApiPayload(response);
    if (response.status >= 400)
        throw Failure::program(QStringLiteral("HTTP ") + QString::number(response.status));
    const TrasvikUpdateManifest manifest = TrasvikUpdateManifest::fromJson(payload);
    if (manifest.isMandatoryFor(runningBuild))
        return manifest;
    return std::nullopt;
}

QCoro::Task<std::optional<TrasvikUpdateManifest>>
fetchMandatoryUpdate(HttpClient &http, QString updateHostOrigin,
                     std::chrono::milliseconds timeout) {
    const HttpResponse response = co_await http.get(
        updateHostOrigin + QStringLiteral("/trasvik.json"), {}, timeout, updateManifestBodyLimit);
    co_return mandatoryUpdateFromAnswer(response, build_settings::buildNumber);
}
