#pragma once

#include <QString>
#include <QUrl>

// What screen operations ask of the person in front of the window: notifications,
// dialogs, pickers. The app answers with widgets, tests with scripted answers.
class Interaction {
public:
    virtual ~Interaction() = default;

    // A floating notification that disappears after 4 seconds.
    virtual void notify(const QString &text) = 0;
    // Opens an http(s) address in the default browser; failures are not reported.
    virtual void openUrl(const QUrl &url) = 0;
};
