/*
 * Animates an arc with a timer that advances an angle and requests a repaint, and that runs only
 * between show and hide.
 */
#include "components/Spinner.h"

#include <QPainter>
#include <QTimer>

Spinner::Spinner(const QColor &colour, int size, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_timer(new QTimer(this)) {
    setFixedSize(size, size);
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 60 ms make a turn in about 0.72 seconds; 330 wraps to 0.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal penWidth = width() / 8.0;
    painter.setPen(QPen(m_colour, penWidth, Qt::SolidLine, Qt::RoundCap));
    // The inset keeps the stroke inside the widget: size 20 gives a 2.5 pen and a 15 x 15 box.
    const QRectF box = QRectF(rect()).adjusted(penWidth, penWidth, -penWidth, -penWidth);
    // Qt angles are in sixteenths of a degree, counter-clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent *event) {
    m_timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}
