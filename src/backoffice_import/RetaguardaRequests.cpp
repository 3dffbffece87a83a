#include "backoffice_import/RetaguardaRequests.h"

#include "service/ApiPayload.h"
#include "service/BaseUrl.h"
#include "service/Failure.h"
#include "service/HeaderSets.h"
#include "service/JsonValues.h"

#include <QRegularExpression>

QString normalizedRetaguardaUrl(const QString &urlField) {
    return oneSlashBaseUrl(urlField);
}

HttpHeaders retaguardaHeaders(const QString &tokenField) {
    return tokenHeaders(tokenField);
}

bool RetaguardaAnswer::succeeded() const {
    return isApiSuccess(response, payload);
}

void RetaguardaAnswer::require(const QString &fallback) const {
    requireApiSuccess(response, payload, fallback);
}

QCoro::Task<RetaguardaAnswer> postRetaguarda(HttpClient &http, RetaguardaEndpoint endpoint,
                                             QString path, Json body) {
    const QString url = normalizedRetaguardaUrl(endpoint.urlField) + path;
    // Compact UTF-8; texts from the program are valid UTF-8, the replacement is a safety net.
    QByteArray bytes =
        QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    body = Json(); // a chunk's base64 text need not stay in the frame while the request runs
    RetaguardaAnswer answer;
    answer.response =
        co_await http.post(url, retaguardaHeaders(endpoint.tokenField), std::move(bytes));
    answer.payload = co_await decodeApiPayloadAsync(answer.response);
    co_return answer;
}

std::optional<std::int64_t> givenWholeNumber(const Json &object, std::string_view key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(jsonText(*found)).hasMatch())
        return std::nullopt;
    return jsonWholeNumber(*found);
}

Json objectAt(const Json &object, std::string_view key) {
    if (object.is_object()) {
        const auto found = object.find(key);
        if (found != object.end() && found->is_object())
            return *found;
    }
    return Json::object();
}

std::optional<QString> uploadAnswerSourceDir(const Json &payload) {
    const auto sourceDir = payload.find("source_dir");
    if (sourceDir == payload.end() || sourceDir->is_null())
        return std::nullopt;
    return jsonText(*sourceDir);
}

Json foundIssuer(const RetaguardaAnswer &answer) {
    answer.require(QStringLiteral("Nao encontrado"));
    const auto issuer = answer.payload.find("emitente");
    if (issuer == answer.payload.end() || !issuer->is_object()) {
        const QString message = jsonTextAt(answer.payload, "message");
        throw Failure::program(message.isEmpty() ? QStringLiteral("Nao encontrado") : message);
    }
    return *issuer;
}
