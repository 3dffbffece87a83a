/*
 * A button that paints itself as a card and holds its icon and texts as child labels in a layout.
 * Mouse, Space and Enter all end in the clicked signal, whose one connection here runs the action.
 * Hover, focus and press are read afresh in paintEvent, so no look is stored; the enter and leave
 * handlers are there to ask for a repaint when the hover changes.
 */
#include "components/ImportOption.h"

#include "components/Card.h"
#include "components/Colours.h"
#include "components/TextStyle.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ImportOption::ImportOption(const QIcon &icon, const QString &title, const QString &subtitle,
                           std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_action(std::move(action)) {
    setObjectName(QStringLiteral("importOption"));
    // paintEvent does not draw this text; the label below shows the title, and this copy gives the
    // button its name for assistive tools.
    setText(title);
    setAccessibleDescription(subtitle);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("optionIcon"));
    // Asks for 40 by 40 logical pixels at ratio 2, that is 80 by 80 real ones, so the icon stays
    // sharp on dense screens.
    iconLabel->setPixmap(icon.pixmap(QSize(40, 40), 2.0));
    auto *titleLabel = text_style::label(title, QStringLiteral("optionTitle"), this);
    text_style::semibold(titleLabel, 1.1);
    titleLabel->setWordWrap(true);
    auto *subtitleLabel = text_style::label(subtitle, QStringLiteral("optionSubtitle"), this);
    // Inside a button a label would take the button's text colour (green), not the grey.
    subtitleLabel->setForegroundRole(QPalette::WindowText);
    text_style::secondary(subtitleLabel);
    subtitleLabel->setWordWrap(true);
    // The whole card takes the clicks, not its labels.
    for (QLabel *label : {iconLabel, titleLabel, subtitleLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(4);
    layout->addWidget(iconLabel, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addWidget(titleLabel);
    layout->addWidget(subtitleLabel);

    // An empty action is allowed and makes the click do nothing; calling an empty std::function
    // would throw.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void ImportOption::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const bool highlighted = hasFocus() || underMouse() || isDown();
    paintCard(painter, rect(), isDown() ? colours::tileBackground : colours::cardBackground,
              highlighted ? colours::programGreen : colours::cardBorder);
}

void ImportOption::keyPressEvent(QKeyEvent *event) {
    // Space is handled by QAbstractButton; Enter and Return are not.
    if (!event->isAutoRepeat() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Where enter_keys::installButtonPress is active, its filter takes the key before this
        // handler outside dialogs, so one press does not click twice.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ImportOption::enterEvent(QEnterEvent *event) {
    update();
    QAbstractButton::enterEvent(event);
}

void ImportOption::leaveEvent(QEvent *event) {
    update();
    QAbstractButton::leaveEvent(event);
}
