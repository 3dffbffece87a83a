#include "app/WidgetInteraction.h"

#include "app/Toast.h"

#include <QDesktopServices>

WidgetInteraction::WidgetInteraction(Toast &toast)
    : m_toast(toast) {}

void WidgetInteraction::notify(const QString &text) {
    m_toast.showText(text);
}

void WidgetInteraction::openUrl(const QUrl &url) {
    // Callers pass only http(s) addresses; the opener's own failure is not reported.
    QDesktopServices::openUrl(url);
}
