#include "components/ButtonLook.h"

#include "components/Colours.h"

#include <QPushButton>

namespace button_look {

void filled(QPushButton *button) {
    const QColor green = colours::programGreen;
    const QColor faded = QColor::fromHsl(green.hslHue(), 22, 170);
    button->setStyleSheet(
        // The focus shows as a darker fill inside a white ring: a dark ring on the green did not
        // show. The border is always there, so the focus does not change the button's size.
        QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1;"
                       " border-radius: 6px; padding: 5px 14px; }"
                       "QPushButton:hover { background: %2; border-color: %2; }"
                       "QPushButton:focus { outline: none; background: %3; border-color: white; }"
                       "QPushButton:disabled { background: %4; border-color: %4; color: #F4F7F6; }")
            .arg(green.name(), green.lighter(115).name(), green.darker(140).name(), faded.name()));
}

void outlined(QPushButton *button) {
    const QColor green = colours::programGreen;
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                       " border-radius: 6px; padding: 6px 14px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:focus { border: 2px solid %1; padding: 5px 13px; }"
                       "QPushButton:disabled { color: %4; border-color: %4; }")
            .arg(green.name(), colours::cardBorder.darker(125).name(),
                 colours::tileBackground.name(), colours::secondaryText.lighter(150).name()));
}

} // namespace button_look
