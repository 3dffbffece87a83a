#include "app/Toast.h"

#include "components/PlainText.h"

#include <QEvent>
#include <QTimer>

Toast::Toast(QWidget *window)
    : QLabel(window)
    , m_hideTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("notification"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("QLabel#notification { background: #323632; color: white;"
                                 " border-radius: 6px; padding: 10px 16px; }"));
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(displayMilliseconds);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

void Toast::showText(const QString &text) {
    plain_text::show(this, text); // mostly service messages and failure texts
    place();
    show();
    raise();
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
        place();
    return QLabel::eventFilter(watched, event);
}

void Toast::place() {
    const QWidget *window = parentWidget();
    const int width = qMin(560, window->width() - 32);
    setFixedWidth(qMax(width, 120));
    adjustSize();
    move((window->width() - this->width()) / 2, topMargin);
}
