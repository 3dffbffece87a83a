/*
 * Parks the focus on the page when a render disables its widget, and hands it back after a later
 * render.
 */
#include "components/FocusKeeper.h"

#include <QApplication>

void FocusKeeper::afterRender(QWidget *focusedBefore) {
    if (focusedBefore && !focusedBefore->isEnabled()) {
        m_parked = focusedBefore;
        m_page.setFocus(Qt::OtherFocusReason);
        return;
    }
    // m_parked is a QPointer, so a widget deleted while parked reads as null here.
    if (m_parked && m_parked->isEnabled() && m_parked->isVisible()) {
        if (QApplication::focusWidget() == &m_page)
            m_parked->setFocus(Qt::OtherFocusReason);
        m_parked.clear();
    }
}
