#include "service/Login.h"

#include "service/ApiPayload.h"
#include "service/BaseUrl.h"
#include "service/Failure.h"
#include "service/HeaderSets.h"
#include "service/Json.h"
#include "service/JsonValues.h"

QCoro::Task<TrasvikSession> requestLogin(HttpClient &http, QString urlFieldText, QString identifier,
                                         QString password) {
    Json body = Json::object();
    body["identifier"] = identifier.toStdString();
    body["password"] = password.toStdString();
    const ApiAnswer answer = co_await decodedAnswer(
        http.post(oneSlashBaseUrl(urlFieldText) + "/api/base-import/spreadsheet/login",
                  loginHeaders(), QByteArray::fromStdString(body.dump())));
    co_return sessionFromLoginAnswer(answer.response, answer.payload, oneSlashBaseUrl(urlFieldText),
                                     identifier);
}

TrasvikSession sessionFromLoginAnswer(const HttpResponse &response, const Json &payload,
                                      const QString &serviceUrl, const QString &identifier) {
    requireApiSuccess(response, payload, QStringLiteral("Login invalido"));

    const QString token = jsonTextAt(payload, "token");
    if (token.isEmpty())
        throw Failure::program(QStringLiteral("Login aprovado, mas a API nao retornou token."));
    const auto user = payload.find("user");
    const Json userObject = user != payload.end() && user->is_object() ? *user : Json::object();
    const auto name = userObject.find("name");
    const QString userName =
        name == userObject.end() || name->is_null() ? identifier : jsonText(*name);
    return TrasvikSession{serviceUrl, token, userName};
}
