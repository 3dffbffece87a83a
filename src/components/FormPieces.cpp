/*
 * Each function returns a new widget without a parent; the caller gives it an owner by placing it
 * in a layout or under a parent. The pieces build on each other: serviceAddress uses
 * labelledField, and the IconKind form of actionButton only picks the icon's colour before calling
 * the QIcon form. The button looks are style sheets filled in from the shared colours.
 */
#include "components/FormPieces.h"

#include "components/ButtonLook.h"
#include "components/Colours.h"
#include "components/PlainText.h"
#include "components/TextStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace form {

QWidget *labelledField(QLabel *label, QLineEdit *field) {
    auto *box = new QWidget;
    label->setBuddy(field);
    text_style::secondary(label);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The layout makes box the parent of both label and field, so they are deleted with it,
    // whoever created them.
    layout->addWidget(label);
    layout->addWidget(field);
    return box;
}

QWidget *labelledField(const QString &labelText, QLineEdit *field) {
    return labelledField(new QLabel(labelText), field);
}

QWidget *serviceAddress(QLineEdit *urlEdit, const QString &connectedText,
                        const QString &connectedName) {
    auto *connected = plain_text::label(connectedText);
    connected->setObjectName(connectedName);
    text_style::secondary(connected);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(labelledField(new QLabel(QStringLiteral("URL")), urlEdit));
    layout->addWidget(connected);
    return content;
}

QPushButton *actionButton(const QIcon &icon, const QString &text, const QString &objectName,
                          bool filled) {
    auto *button = new QPushButton(icon, text);
    button->setObjectName(objectName);
    if (filled)
        button_look::filled(button);
    else
        button_look::outlined(button);
    return button;
}

QPushButton *actionButton(IconKind icon, const QString &text, const QString &objectName,
                          bool filled) {
    return actionButton(icons::icon(icon, filled ? QColor(Qt::white) : colours::programGreen), text,
                        objectName, filled);
}

QPushButton *segment(const QIcon &icon, const QString &text, const QString &objectName,
                     SegmentSide side, bool greyWhenDisabled) {
    auto *button = new QPushButton(icon, text);
    button->setObjectName(objectName);
    // Nothing here makes the two halves exclude each other; that is left to the caller. Being
    // checkable also means that DoublePressFilter lets quick presses on a segment through.
    button->setCheckable(true);
    const QColor green = colours::programGreen;
    const bool first = side == SegmentSide::First;
    // The second half has no left border, so the line between the halves is drawn once, by the
    // first. That is why the left padding under focus differs: the first half goes from 1 + 18 to
    // 2 + 17 pixels, the second from 0 + 18 to 2 + 16.
    const QString corners = first ? QStringLiteral("border-top-left-radius: 6px;"
                                                   " border-bottom-left-radius: 6px;")
                                  : QStringLiteral("border-top-right-radius: 6px;"
                                                   " border-bottom-right-radius: 6px;"
                                                   " border-left: none;");
    // The focus is a ring of the program's green; the padding gives back the ring's room, so
    // the halves keep their size.
    QString sheet =
        QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                       " padding: 7px 18px; %3 }"
                       "QPushButton:checked { background: %4; }"
                       "QPushButton:focus { outline: none; border: 2px solid %5;"
                       " padding: 6px 17px 6px %6px; }")
            .arg(green.darker(120).name(), colours::cardBorder.darker(125).name(), corners,
                 QColor::fromHsl(green.hslHue(), 45, 225).name(), green.name())
            .arg(first ? 17 : 16);
    // This rule sets the text colour alone, so a checked half keeps its tinted background while
    // disabled and the choice stays visible.
    if (greyWhenDisabled)
        sheet += QStringLiteral("QPushButton:disabled { color: %1; }")
                     .arg(colours::secondaryText.lighter(150).name());
    button->setStyleSheet(sheet);
    return button;
}

} // namespace form
