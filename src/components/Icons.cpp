/*
 * Draws the program's icons from vector strokes at the moment they are needed. The icon function
 * wraps a kind and a colour in an icon engine, which QIcon then calls for each size and mode. The
 * engine's paint maps a 24 x 24 grid onto the target rectangle and sets pen and brush, and the
 * glyph routine only issues strokes in grid units. The pixmap function takes the same path,
 * through a temporary icon.
 */
#include "components/Icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace {

// Every glyph is drawn on a 24 x 24 grid with the painter's pen.
void drawGlyph(QPainter &p, IconKind kind) {
    // There is no default label, so a compiler that checks enum switches can report a kind without
    // a case. Such a kind would draw nothing.
    switch (kind) {
    case IconKind::CloudUpload: {
        QPainterPath cloud;
        cloud.addEllipse(QRectF(2.5, 10, 8, 8));
        QPainterPath top;
        top.addEllipse(QRectF(6.5, 4.5, 10, 10));
        QPainterPath right;
        right.addEllipse(QRectF(13.5, 9, 8, 8));
        QPainterPath base;
        base.addRect(QRectF(6.5, 12, 11, 6));
        // Uniting the overlapping circles and the base rectangle leaves one outer contour. Stroked
        // one by one, their edges would cross inside the cloud.
        p.drawPath(cloud.united(top).united(right).united(base).simplified());
        p.drawLine(QPointF(12, 16), QPointF(12, 9.5));
        p.drawPolyline(QPolygonF({{9.5, 12}, {12, 9.5}, {14.5, 12}}));
        break;
    }
    case IconKind::PointOfSale:
        p.drawRoundedRect(QRectF(6, 3, 12, 5), 1, 1);
        p.drawLine(QPointF(12, 8), QPointF(12, 11));
        p.drawRoundedRect(QRectF(3, 11, 18, 10), 1.5, 1.5);
        // Two rows of three points make six keys. A point has no length, but the round pen cap
        // turns it into a dot 1.8 units wide.
        for (qreal y : {14.5, 17.5})
            for (qreal x : {7.0, 10.5, 14.0})
                p.drawPoint(QPointF(x, y));
        p.drawLine(QPointF(17, 14.5), QPointF(17, 17.5));
        break;
    case IconKind::Storefront:
        p.drawRect(QRectF(3, 4, 18, 5));
        for (qreal x : {7.5, 12.0, 16.5})
            p.drawLine(QPointF(x, 4), QPointF(x, 9));
        p.drawPolyline(QPolygonF({{4.5, 9}, {4.5, 20}, {19.5, 20}, {19.5, 9}}));
        p.drawPolyline(QPolygonF({{10, 20}, {10, 14}, {14, 14}, {14, 20}}));
        break;
    case IconKind::ServerRack:
        // Units 5 high at a pitch of 6.5 leave gaps of 1.5: they span 3 to 8, 9.5 to 14.5 and 16
        // to 21.
        for (qreal y : {3.0, 9.5, 16.0}) {
            p.drawRoundedRect(QRectF(4, y, 16, 5), 1, 1);
            p.drawPoint(QPointF(7.5, y + 2.5));
            p.drawLine(QPointF(13, y + 2.5), QPointF(17, y + 2.5));
        }
        break;
    case IconKind::TableChart:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 1.5, 1.5);
        p.drawLine(QPointF(3, 9), QPointF(21, 9));
        p.drawLine(QPointF(3, 14.5), QPointF(21, 14.5));
        p.drawLine(QPointF(9, 9), QPointF(9, 20));
        p.drawLine(QPointF(15, 9), QPointF(15, 20));
        break;
    case IconKind::LongReceipt: {
        QPolygonF outline{{5, 2.5}, {5, 21.5}};
        // Each pass adds one tooth of the torn lower edge, 3.5 wide. From 5 to 19 that is four
        // teeth, the first through (6.75, 20) and (8.5, 21.5). The step is exact in binary, so x
        // reaches 19 without rounding and no fifth tooth appears.
        for (qreal x = 5; x < 19; x += 3.5)
            outline << QPointF(x + 1.75, 20) << QPointF(x + 3.5, 21.5);
        outline << QPointF(19, 2.5);
        // The upper edge runs back from right to left, so the outline goes round once and ends on
        // its starting point (5, 2.5).
        for (qreal x = 19; x > 5; x -= 3.5)
            outline << QPointF(x - 1.75, 4) << QPointF(x - 3.5, 2.5);
        p.drawPolygon(outline);
        for (qreal y : {8.0, 12.0, 16.0})
            p.drawLine(QPointF(8.5, y), QPointF(15.5, y));
        break;
    }
    case IconKind::RestoreFromTrash:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPolyline(QPolygonF({{9, 6}, {9, 3.5}, {15, 3.5}, {15, 6}}));
        p.drawPolyline(QPolygonF({{6, 6}, {7, 21}, {17, 21}, {18, 6}}));
        p.drawLine(QPointF(12, 18), QPointF(12, 10));
        p.drawPolyline(QPolygonF({{9.5, 12.5}, {12, 10}, {14.5, 12.5}}));
        break;
    case IconKind::Login:
        p.drawPolyline(QPolygonF({{14, 4}, {19, 4}, {19, 20}, {14, 20}}));
        p.drawLine(QPointF(4, 12), QPointF(14, 12));
        p.drawPolyline(QPolygonF({{10.5, 8.5}, {14, 12}, {10.5, 15.5}}));
        break;
    case IconKind::Logout:
        p.drawPolyline(QPolygonF({{10, 4}, {5, 4}, {5, 20}, {10, 20}}));
        p.drawLine(QPointF(10, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({{16.5, 8.5}, {20, 12}, {16.5, 15.5}}));
        break;
    case IconKind::Refresh: {
        QPainterPath arc;
        // Moves to the start of the arc first; otherwise arcTo would join it to the path's origin
        // with a straight line. The sweep runs counter-clockwise from 50 to 340 degrees and leaves
        // a 70-degree gap. It starts near (16.5, 6.6), beside the corner of the arrowhead below.
        arc.arcMoveTo(QRectF(5, 5, 14, 14), 50);
        arc.arcTo(QRectF(5, 5, 14, 14), 50, 290);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF({{16.5, 3.5}, {16.5, 7.6}, {12.4, 7.6}}));
        break;
    }
    case IconKind::Download:
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawPolyline(QPolygonF({{7.5, 10.5}, {12, 15}, {16.5, 10.5}}));
        p.drawPolyline(QPolygonF({{4, 15}, {4, 20}, {20, 20}, {20, 15}}));
        break;
    case IconKind::Database: {
        p.drawEllipse(QRectF(5, 3, 14, 5));
        p.drawLine(QPointF(5, 5.5), QPointF(5, 18.5));
        p.drawLine(QPointF(19, 5.5), QPointF(19, 18.5));
        // Each pass strokes only the lower half of an ellipse, from its left end through the
        // bottom to its right end. With y at 16 and a height of 5 the ends lie at 18.5, where the
        // side lines stop.
        for (qreal y : {9.5, 16.0}) {
            QPainterPath lower;
            lower.arcMoveTo(QRectF(5, y, 14, 5), 180);
            lower.arcTo(QRectF(5, y, 14, 5), 180, 180);
            p.drawPath(lower);
        }
        break;
    }
    case IconKind::FolderOpen:
        p.drawPolyline(QPolygonF({{3, 19}, {3, 5}, {9, 5}, {11, 7.5}, {18, 7.5}, {18, 10.5}}));
        // The front flap is a parallelogram that shares the corner (3, 19) with the back and leans
        // 3.5 units to the right.
        p.drawPolygon(QPolygonF({{3, 19}, {6.5, 10.5}, {21.5, 10.5}, {18, 19}}));
        break;
    case IconKind::ArrowBack:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF({{11, 6}, {5, 12}, {11, 18}}));
        break;
    case IconKind::Play:
        p.drawPolygon(QPolygonF({{8, 5}, {19, 12}, {8, 19}}));
        break;
    case IconKind::Hourglass:
        p.drawLine(QPointF(5.5, 3), QPointF(18.5, 3));
        p.drawLine(QPointF(5.5, 21), QPointF(18.5, 21));
        // The two triangles meet at the centre (12, 12), which forms the narrow neck.
        p.drawPolygon(QPolygonF({{7.5, 3}, {16.5, 3}, {12, 12}}));
        p.drawPolygon(QPolygonF({{7.5, 21}, {16.5, 21}, {12, 12}}));
        break;
    case IconKind::Exchange:
        p.drawLine(QPointF(4, 8), QPointF(19, 8));
        p.drawPolyline(QPolygonF({{15, 4}, {19, 8}, {15, 12}}));
        p.drawLine(QPointF(20, 16), QPointF(5, 16));
        p.drawPolyline(QPolygonF({{9, 12}, {5, 16}, {9, 20}}));
        break;
    case IconKind::Inventory:
        p.drawRoundedRect(QRectF(3, 4, 18, 4.5), 1, 1);
        p.drawPolyline(QPolygonF({{4.5, 8.5}, {4.5, 20}, {19.5, 20}, {19.5, 8.5}}));
        p.drawLine(QPointF(10, 12.5), QPointF(14, 12.5));
        break;
    case IconKind::Lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 1.5, 1.5);
        p.drawPolyline(
            QPolygonF({{8, 10.5}, {8, 7}, {9.2, 4.2}, {12, 3}, {14.8, 4.2}, {16, 7}, {16, 10.5}}));
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
        break;
    case IconKind::Delete:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPolyline(QPolygonF({{9, 6}, {9, 3.5}, {15, 3.5}, {15, 6}}));
        p.drawPolyline(QPolygonF({{6, 6}, {7, 21}, {17, 21}, {18, 6}}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case IconKind::People:
        p.drawEllipse(QRectF(5.5, 5, 6, 6));
        // QPainter::drawArc counts in sixteenths of a degree, unlike the path arcs above, which
        // take whole degrees. 180 * 16 is the upper half of the ellipse, drawn as shoulders.
        p.drawArc(QRectF(2.5, 13.5, 12, 12), 0, 180 * 16);
        p.drawEllipse(QRectF(14, 6, 5, 5));
        // Stops after 120 degrees, so the second figure's shoulder stays open on the side of the
        // first.
        p.drawArc(QRectF(13, 14, 9, 9), 0, 120 * 16);
        break;
    case IconKind::Search:
        p.drawEllipse(QRectF(4, 4, 11, 11));
        p.drawLine(QPointF(13.5, 13.5), QPointF(20, 20));
        break;
    case IconKind::Undo: {
        QPainterPath path;
        path.moveTo(4, 9);
        path.lineTo(14, 9);
        // Two curves, from (14, 9) to (20, 14.5) and on to (14, 20), form the rounded right end.
        path.cubicTo(QPointF(17.6, 9), QPointF(20, 11.5), QPointF(20, 14.5));
        path.cubicTo(QPointF(20, 17.5), QPointF(17.6, 20), QPointF(14, 20));
        path.lineTo(9, 20);
        p.drawPath(path);
        p.drawPolyline(QPolygonF({{8, 5}, {4, 9}, {8, 13}}));
        break;
    }
    case IconKind::Folder:
        p.drawPolygon(QPolygonF({{3, 19}, {3, 5}, {9, 5}, {11, 7.5}, {21, 7.5}, {21, 19}}));
        break;
    case IconKind::Check:
        p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19.5, 7}}));
        break;
    }
}

// Holds only a kind and a colour and caches no image, so every request is drawn afresh for its own
// size.
class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(IconKind kind, QColor colour)
        : m_kind(kind)
        , m_colour(colour) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        QColor colour = m_colour;
        // Fading scales the colour's own alpha: an opaque colour drops to 0.4 and a
        // half-transparent one to 0.2. The other modes use the colour unchanged.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4);
        // The painter belongs to the caller, so its transform, pen, brush and hints are put back
        // by the restore below.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // A 48-pixel rectangle gives a factor of 2, and the 1.8 pen set below becomes 3.6 pixels
        // wide because it scales too. The translation comes first so that the offset itself is not
        // scaled. Width and height scale separately, so a rectangle that is not square stretches
        // the glyph.
        painter->scale(rect.width() / 24.0, rect.height() / 24.0);
        painter->setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        drawGlyph(*painter, m_kind);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap result(size);
        // A new QPixmap has undefined contents, and the glyph covers only its strokes, so the rest
        // must be cleared first.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }

    // QIcon calls this when a shared icon has to detach; the new engine belongs to the caller.
    QIconEngine *clone() const override { return new GlyphEngine(m_kind, m_colour); }

private:
    IconKind m_kind;
    QColor m_colour;
};

} // namespace

namespace icons {

QIcon icon(IconKind kind, const QColor &colour) {
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphEngine(kind, colour));
}

QPixmap pixmap(IconKind kind, const QColor &colour, int logicalSize) {
    // The ratio of 2.0 makes a logical size of 32 yield 64 x 64 device pixels that still occupy 32
    // x 32 in a layout.
    return icon(kind, colour).pixmap(QSize(logicalSize, logicalSize), 2.0);
}

} // namespace icons
