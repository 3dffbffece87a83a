#include "components/StatusViews.h"

#include "components/ActivityBar.h"
#include "components/ErrorPanel.h"
#include "components/LoadingPanel.h"

#include <QVBoxLayout>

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
    if (m_panel && !rebuild && m_shown == text)
        return;
    delete m_panel;
    m_panel = new ErrorPanel(text, std::move(retry));
    m_layout->insertWidget(0, m_panel);
    m_shown = text;
}
