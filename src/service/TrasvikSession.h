#pragma once

#include <QString>

// The result of a successful login, kept by the home screen for the whole run.
struct TrasvikSession {
    QString serviceUrl; // one-slash form at the moment of the login
    QString token;      // never empty
    QString userName;
};
