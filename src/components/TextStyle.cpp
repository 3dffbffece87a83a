/*
 * Creates plain-text labels and restyles them by changing copies of their current font and
 * palette.
 */
#include "components/TextStyle.h"

#include "components/Colours.h"
#include "components/PlainText.h"

#include <QLabel>

namespace text_style {

QLabel *label(const QString &text, const QString &objectName, QWidget *parent) {
    auto *result = plain_text::label(text, parent);
    result->setObjectName(objectName);
    return result;
}

// Scales the present size, so repeated calls compound: 10 points at 1.1 twice gives 12.1. The font
// must be sized in points, since pointSizeF() is -1 for pixel sizes.
void semibold(QLabel *label, double scale) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
}

void secondary(QLabel *label) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    colour(label, colours::secondaryText);
}

void colour(QWidget *widget, const QColor &colour) {
    // Editing a copy leaves the other colour roles as they were.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace text_style
