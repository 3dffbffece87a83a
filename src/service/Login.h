#pragma once

#include "service/HttpClient.h"
#include "service/TrasvikSession.h"

#include <qcorotask.h>

// Posts the credentials to the import service and builds the session from its answer.
// identifier is already trimmed; both are non-empty. Throws Failure on every failure.
QCoro::Task<TrasvikSession> requestLogin(HttpClient &http, QString urlFieldText, QString identifier,
                                         QString password);
