/*
 * Paints the spreadsheet screen's own icons in a given colour. The glyphs are strokes on a 24-unit
 * grid, and the caller's painter supplies scale and pen, so a new glyph needs only its outline.
 */
#include "spreadsheet_import/SheetGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// On the shared icons' 24 x 24 grid.
void drawGlyph(QPainter &p, SheetGlyph glyph) {
    switch (glyph) {
    case SheetGlyph::People: {
        p.drawEllipse(QRectF(5, 4, 6, 6));
        QPainterPath body;
        body.moveTo(2.5, 19.5);
        // The curve peaks near y = 14.6, leaving a gap below the head, which ends at y = 10.
        body.cubicTo(2.5, 13, 13.5, 13, 13.5, 19.5);
        p.drawPath(body);
        p.drawEllipse(QRectF(14, 5.5, 5, 5));
        QPainterPath second;
        second.moveTo(15.5, 13.8);
        second.cubicTo(19, 13.5, 21.5, 15.5, 21.5, 19.5);
        p.drawPath(second);
        break;
    }
    case SheetGlyph::CheckList:
        p.drawPolyline(QPolygonF({{3.5, 7}, {5.5, 9}, {9, 5}}));
        p.drawLine(QPointF(12, 7), QPointF(20.5, 7));
        // The first row again, 9 units lower.
        p.drawPolyline(QPolygonF({{3.5, 16}, {5.5, 18}, {9, 14}}));
        p.drawLine(QPointF(12, 16), QPointF(20.5, 16));
        break;
    case SheetGlyph::Undo: {
        QPainterPath arc;
        arc.moveTo(5, 10);
        arc.lineTo(14, 10);
        // The bend reaches x = 20 halfway between the two shafts.
        arc.cubicTo(22, 10, 22, 20, 14, 20);
        arc.lineTo(9, 20);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF({{8.5, 6.5}, {5, 10}, {8.5, 13.5}}));
        break;
    }
    }
}

} // namespace

QIcon sheetIcon(SheetGlyph glyph, const QColor &colour) {
    // Drawn large once; the style scales it and fades the disabled form.
    constexpr int size = 64;
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // One grid unit becomes 64 / 24, about 2.67 pixels, so the 1.8 pen draws 4.8 pixels wide.
    painter.scale(size / 24.0, size / 24.0);
    painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    drawGlyph(painter, glyph);
    // Painting has to end before the pixmap is handed on.
    painter.end();
    return QIcon(pixmap);
}
