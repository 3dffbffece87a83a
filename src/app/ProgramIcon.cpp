/*
 * Draws the program icon afresh at seven sizes, so that small ones are not scaled down from a
 * large picture.
 */
#include "app/ProgramIcon.h"

#include "components/Colours.h"
#include "components/Icons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

QIcon programIcon() {
    QIcon icon;
    const QIcon glyph = icons::icon(IconKind::CloudUpload, Qt::white);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours::programGreen);
        painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.16, size * 0.16);
        // The glyph is centred: at size 64 its side is 49.92 and the margin 7.04.
        const qreal glyphSide = size * 0.78;
        const qreal margin = (size - glyphSide) / 2;
        glyph.paint(&painter, QRectF(margin, margin, glyphSide, glyphSide).toRect());
        // Painting must end before the image is converted below.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
