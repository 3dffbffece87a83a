/*
 * Fetches the update host's manifest and decides whether the running build has to be replaced. The
 * status is judged before the payload is read as a manifest, and the manifest is returned only if
 * it asks for a newer build. A missing build counts as 0, which forces no update on a running
 * build of 0 or more.
 */
#include "service/UpdateCheck.h"

#include "BuildSettings.h"
#include "service/ApiPayload.h"
#include "service/Failure.h"
#include "service/JsonValues.h"

#include <QUrl>
#include <cmath>
#include <limits>

namespace {

// A build as a whole decimal number. One past the 64-bit range is still a build newer than any
// (the gate must not let an older program through): as a text of digits, as a number past the
// unsigned range (which the parser holds as a decimal) or just past the signed one.
std::int64_t buildAt(const Json &object, std::string_view key) {
    constexpr std::int64_t beyondAny = std::numeric_limits<std::int64_t>::max();
    // An answer that is no object is treated like one without the key.
    const auto found = object.is_object() ? object.find(key) : object.end();
    if (found == object.end())
        return 0;
    if (found->is_number_float()) {
        // 18446744073709551616 arrives as a decimal and gives beyondAny; 12.5 gives 0, and so does
        // 12.0, being below 2^63.
        const double value = found->get<double>();
        return std::isfinite(value) && value == std::trunc(value) && value >= 0x1p63 ? beyondAny
                                                                                     : 0;
    }
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>() > std::uint64_t(beyondAny) ? beyondAny
                                                                      : jsonWholeNumber(*found);
    const std::int64_t whole = jsonWholeNumber(*found);
    // Only a text that came out as 0 needs the second look below.
    if (whole != 0 || !found->is_string())
        return whole;
    std::string_view digits = found->get_ref<const std::string &>();
    // +99999999999999999999 loses its sign, is all digits and not all zeros, so it gives
    // beyondAny; 000 stays 0.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    const bool allDigits =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    // jsonWholeNumber gives 0 for a number past the range, and for "0", "000".
    return allDigits && digits.find_first_not_of('0') != std::string_view::npos ? beyondAny : 0;
}

} // namespace

TrasvikUpdateManifest TrasvikUpdateManifest::fromJson(const Json &object) {
    TrasvikUpdateManifest manifest;
    manifest.version = jsonTextAt(object, "version");
    manifest.build = buildAt(object, "build");
    manifest.minBuild = buildAt(object, "min_build");
    manifest.downloadUrl = jsonTextAt(object, "download_url");
    manifest.notes = jsonTextAt(object, "notes");
    return manifest;
}

bool TrasvikUpdateManifest::isMandatoryFor(std::int64_t runningBuild) const {
    // For running build 10, a manifest with build 10 and min_build 11 is still mandatory; with 10
    // and 10 it is not.
    return build > runningBuild || minBuild > runningBuild;
}

QString updateHostName(const QString &updateHostOrigin) {
    QUrl url(updateHostOrigin.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return updateHostOrigin.trimmed();
    // A user name and password in the origin are left out of the name; the port stays.
    url.setUserInfo({});
    return url.authority();
}

std::optional<TrasvikUpdateManifest> mandatoryUpdateFromAnswer(const HttpResponse &response,
                                                               const Json &payload,
                                                               std::int64_t runningBuild) {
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
    // The client is held by reference across the wait, so it must outlive the task; the origin was
    // taken by value.
    const ApiAnswer answer = co_await decodedAnswer(http.get(
        updateHostOrigin + QStringLiteral("/trasvik.json"), {}, timeout, updateManifestBodyLimit));
    co_return mandatoryUpdateFromAnswer(answer.response, answer.payload,
                                        build_settings::buildNumber);
}
