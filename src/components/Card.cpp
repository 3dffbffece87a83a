/*
 * Draws the common card look, a filled rounded rectangle with a thin border, through one free
 * function that works on a given painter and that Card calls for its full area on every paint
 * event.
 */
#include "components/Card.h"

#include "components/Colours.h"

#include <QPainter>

void paintCard(QPainter &painter, const QRect &rect, const QColor &background,
               const QColor &border) {
    // Paired with restore() below, so the caller gets its own pen, brush and render hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(background);
    // Half-pixel inset keeps the one-pixel border crisp and inside the widget.
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.restore();
}

Card::Card(QWidget *parent)
    : Card(colours::cardBackground, colours::cardBorder, parent) {}

Card::Card(const QColor &background, const QColor &border, QWidget *parent)
    : QWidget(parent)
    , m_background(background)
    , m_border(border) {}

void Card::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintCard(painter, rect(), m_background, m_border);
}
