/*
 * Builds the widgets that show a screen's state: a busy bar over a text line, a loading view and a
 * failure card. StatusPanel::show needs a panel made by statusPanel, since a default one holds
 * null pointers.
 */
#include "components/StatusViews.h"

#include "components/ActivityBar.h"
#include "components/ErrorPanel.h"
#include "components/LoadingPanel.h"

#include "components/PlainText.h"

#include <QLabel>
#include <QVBoxLayout>

void StatusPanel::show(bool busy, const QString &text) const {
    busyBar->setVisible(busy);
    plain_text::show(line, text);
}

StatusPanel statusPanel(const QString &lineName) {
    StatusPanel panel;
    panel.busyBar = ActivityBar::thin(QStringLiteral("busyBar"));
    panel.line = plain_text::label();
    panel.line->setObjectName(lineName);
    panel.line->setWordWrap(true);
    panel.line->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Made without a parent, so the caller must place or delete it; the bar and the line become
    // its children through the layout.
    panel.content = new QWidget;
    panel.layout = new QVBoxLayout(panel.content);
    panel.layout->setContentsMargins(0, 0, 0, 0);
    panel.layout->setSpacing(10);
    panel.layout->addWidget(panel.busyBar);
    panel.layout->addWidget(panel.line);
    return panel;
}

QWidget *loadingView(const QString &barName) {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("loadingView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(ActivityBar::thin(barName));
    layout->addWidget(new LoadingPanel);
    layout->addStretch(1);
    return view;
}

FailedView::FailedView(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("failedView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addStretch(1);
}

void FailedView::showFailure(const QString &text, std::function<void()> retry, bool rebuild) {
    // On this early return the new retry is dropped and the card keeps its earlier one, so a
    // caller whose retry has changed must pass rebuild.
    if (m_panel && !rebuild && m_shown == text)
        return;
    delete m_panel;
    m_panel = new ErrorPanel(text, std::move(retry));
    // Index 0 keeps the card above the stretch added in the constructor.
    m_layout->insertWidget(0, m_panel);
    m_shown = text;
}
