#pragma once

#include "interaction/Interaction.h"

class Toast;

// Answers the operations' requests with real widgets and the platform's URL opener.
class WidgetInteraction : public Interaction {
public:
    explicit WidgetInteraction(Toast &toast);

    void notify(const QString &text) override;
    void openUrl(const QUrl &url) override;

private:
    Toast &m_toast;
};
