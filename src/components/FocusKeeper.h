#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

// Disabling the focused button makes Qt move the focus to the next widget in the chain, often
// a text field whose text it selects, so the next keys a person types overwrite it. A page
// renders through this keeper: focus that would be pushed off a button it disables waits on the
// page instead, and goes back to the button once the button is enabled again, unless the person
// moved it meanwhile.
class FocusKeeper {
public:
    explicit FocusKeeper(QWidget &page)
        : m_page(page) {}

    template <class Render> void render(Render &&renderState) {
        QWidget *focused = QApplication::focusWidget();
        const bool inside = focused && m_page.isAncestorOf(focused);
        renderState();
        afterRender(inside ? focused : nullptr);
    }

private:
    void afterRender(QWidget *focusedBefore);

    QWidget &m_page;
    QPointer<QWidget> m_parked;
};
