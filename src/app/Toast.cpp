/*
 * Shows a short message over the top of a window, reusing one label. showText() sets the text,
 * places the label, shows it and restarts the hide timer; showOver() does the same with a toast it
 * finds or creates under the given window. place() alone sets width and position, both for a new
 * text and, through the event filter, when the window is resized.
 */
#include "app/Toast.h"

#include "components/PlainText.h"

#include <QEvent>
#include <QPropertyAnimation>
#include <QTimer>

Toast::Toast(QWidget *window)
    : QLabel(window)
    , m_hideTimer(new QTimer(this))
    , m_slide(new QPropertyAnimation(this, "pos", this)) {
    // The style sheet below and the search in showOver() both depend on this name.
    setObjectName(QStringLiteral("notification"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("QLabel#notification { background: #323632; color: white;"
                                 " border-radius: 6px; padding: 6px 16px; }"));
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(displayMilliseconds);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    m_slide->setDuration(slideMilliseconds);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    window->installEventFilter(this);
    hide();
}

void Toast::showText(const QString &text) {
    // Read before show() changes it: only a hidden toast slides in, a visible one keeps its place.
    const bool appearing = isHidden();
    plain_text::show(this, text); // mostly service messages and failure texts
    place(appearing);
    show();
    raise();
    // Starting a running timer restarts it, so a replacing text gets its full time.
    m_hideTimer->start();
}

void Toast::showOver(QWidget &window, const QString &text) {
    auto *toast =
        window.findChild<Toast *>(QStringLiteral("notification"), Qt::FindDirectChildrenOnly);
    if (!toast)
        toast = new Toast(&window);
    toast->showText(text);
}

bool Toast::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place(false);
    return QLabel::eventFilter(watched, event);
}

bool Toast::isSliding() const {
    return m_slide->state() == QAbstractAnimation::Running;
}

void Toast::place(bool slideIn) {
    const QWidget *window = parentWidget();
    // Wide and flat, so that a sentence or two stays within the height of a title bar.
    const int width = qMin(maxWidth, window->width() - 2 * sideRoom);
    // A window 800 wide gives 800 - 192 = 608, one 1200 wide is capped at 880, and one 300 wide
    // gets 120 instead of 108.
    setFixedWidth(qMax(width, 120));
    adjustSize();
    const QPoint end((window->width() - this->width()) / 2, topMargin);
    const QPoint start(end.x(), -height()); // just above the window's top edge
    if (slideIn) {
        m_slide->stop();
        move(start);
        m_slide->setStartValue(start);
        m_slide->setEndValue(end);
        m_slide->start();
    } else if (isSliding()) {
        // A new size or text while sliding: the slide ends where the notification now belongs.
        m_slide->setStartValue(start);
        m_slide->setEndValue(end);
    } else {
        move(end);
    }
}
