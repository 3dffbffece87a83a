#include "components/ScreenFrame.h"

#include "components/CenteredColumn.h"
#include "components/PageTitleBar.h"
#include "components/ScrollStop.h"
#include "core/ScreenState.h"

#include <QFrame>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

ScreenFrame::ScreenFrame(const QString &title, std::shared_ptr<ScreenState> state,
                         std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_screenState(std::move(state))
    , m_close(std::move(close)) {
    // Placed first, so that keyboard focus visits the arrow before the content.
    const PageTitleBar titleBar = pageTitleBar(title);
    m_backArrow = titleBar.backArrow;
    connect(m_backArrow, &QToolButton::clicked, this, &ScreenFrame::leave);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar.bar);

    auto *back = new QShortcut(QKeySequence::Back, this);
    connect(back, &QShortcut::activated, this, &ScreenFrame::leave);
}

ScreenFrame::~ScreenFrame() {
    m_screenState->setShown(false);
}

void ScreenFrame::setContent(QWidget *content, const Column &column) {
    auto *body = new QWidget;
    if (!column.bodyName.isEmpty())
        body->setObjectName(column.bodyName);
    placeInCenteredColumn(body, content, column.maxWidth, VerticalPlacement::Fill);
    // The content keeps the height it needs to be read: below it, the page scrolls instead.
    auto *scroll = new QScrollArea;
    if (!column.scrollName.isEmpty())
        scroll->setObjectName(column.scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar's room is always kept, and it shows only when there is something to scroll: a
    // bar that came and went with results moved the centred column under the pointer.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar *bar = scroll->verticalScrollBar();
    bar->setEnabled(false);
    connect(bar, &QScrollBar::rangeChanged, bar,
            [bar](int minimum, int maximum) { bar->setEnabled(maximum > minimum); });
    scroll->setStyleSheet(
        QStringLiteral("QScrollBar::handle:disabled { background: transparent; }"));
    if (column.tabStop)
        scroll_stop::make(scroll, m_title); // the page's own stop is named as the page
    else
        scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(body);
    // The cards sit on the window's background, not on the scroll area's white base.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    static_cast<QVBoxLayout *>(layout())->addWidget(scroll, 1);
}

void ScreenFrame::setCards(std::initializer_list<QWidget *> cards, const Column &column) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget *card : cards)
        layout->addWidget(card);
    layout->addStretch(1);
    setContent(content, column);
}

void ScreenFrame::leave() {
    if (m_leaveAllowed && !m_leaveAllowed())
        return;
    m_screenState->setShown(false);
    if (m_close)
        m_close();
}

void ScreenFrame::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::BackButton) {
        leave();
        return;
    }
    QWidget::mousePressEvent(event);
}
