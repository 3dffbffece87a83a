/*
 * An event filter that remembers the last button press it let through and swallows further left
 * presses on the same button until the window has passed.
 */
#include "components/DoublePressFilter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>

DoublePressFilter::DoublePressFilter(std::chrono::milliseconds window, QObject *parent)
    : QObject(parent)
    , m_window(window) {}

void DoublePressFilter::install(QObject &application, std::chrono::milliseconds window) {
    application.installEventFilter(new DoublePressFilter(window, &application));
}

bool DoublePressFilter::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // Qt reports the second press of a double click as MouseButtonDblClick, so both types count.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || button->isCheckable() || !button->isEnabled())
        return false;
    // A swallowed press does not restart the clock: with 500 ms, of presses at 0, 300 and 600 ms
    // the first and third pass.
    if (button == m_lastButton && m_since.isValid() && m_since.elapsed() < m_window.count())
        return true; // part of the press before: its release then clicks nothing
    m_lastButton = button;
    m_since.start();
    return false;
}
