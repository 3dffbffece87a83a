#pragma once

#include "service/HttpClient.h"
#include "service/Json.h"
#include "service/TrasvikSession.h"

#include <QString>
#include <qcorotask.h>

// Posts the credentials to the import service and builds the session from its answer.
// identifier is already trimmed; both are non-empty. Throws Failure on every failure.
QCoro::Task<TrasvikSession> requestLogin(HttpClient &http, QString urlFieldText, QString identifier,
                                         QString password);

// The session out of the service's answer to a login and its decoded payload; the reading part
// of requestLogin. serviceUrl is the one-slash base URL the login went to. Throws Failure on
// every failure.
TrasvikSession sessionFromLoginAnswer(const HttpResponse &response, const Json &payload,
                                      const QString &serviceUrl, const QString &identifier);
