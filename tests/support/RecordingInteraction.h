#pragma once

#include "interaction/Interaction.h"

#include <QList>
#include <QString>
#include <QUrl>

// Stands in for the person in front of the window: remembers what it was shown.
class RecordingInteraction : public Interaction {
public:
    void notify(const QString &text) override { notifications.append(text); }
    void openUrl(const QUrl &url) override { openedUrls.append(url); }

    QList<QString> notifications;
    QList<QUrl> openedUrls;
};
