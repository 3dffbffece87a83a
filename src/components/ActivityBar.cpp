/*
 * Painting drives the animation: the first paint of an indeterminate bar starts a timer, each tick
 * asks for another paint, and a clock started beside it gives the segment's position. The position
 * comes from elapsed time and not from a count of frames, so late frames do not slow the sweep.
 * The timer stops once the bar is hidden or has a determinate range, and the next indeterminate
 * paint starts it again.
 */
#include "components/ActivityBar.h"

#include <QPainter>
#include <QStyleOptionProgressBar>

namespace {

constexpr int frameMilliseconds = 33;
constexpr qint64 sweepMilliseconds = 1600;
constexpr double segmentShare = 0.3;

} // namespace

ActivityBar::ActivityBar(QWidget *parent)
    : QProgressBar(parent) {
    m_frames.setInterval(frameMilliseconds);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        if (indeterminate() && isVisible())
            update();
        else
            m_frames.stop();
    });
}

ActivityBar *ActivityBar::thin(const QString &objectName, QWidget *parent) {
    auto *bar = new ActivityBar(parent);
    bar->setObjectName(objectName);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    return bar;
}

void ActivityBar::paintEvent(QPaintEvent *event) {
    if (!indeterminate()) {
        m_frames.stop();
        QProgressBar::paintEvent(event);
        return;
    }
    // Only at the start of a run: restarting the clock on each paint would hold the segment in one
    // place.
    if (!m_frames.isActive()) {
        m_clock.start();
        m_frames.start();
    }

    QPainter painter(this);
    QStyleOptionProgressBar groove;
    initStyleOption(&groove);
    // An empty determinate bar: the style's own groove, without its busy pattern.
    groove.minimum = 0;
    groove.maximum = 1;
    groove.progress = 0;
    groove.textVisible = false;
    style()->drawControl(QStyle::CE_ProgressBarGroove, &groove, &painter, this);

    const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double segment = inner.width() * segmentShare;
    // Starts a quarter into the sweep, so the first frame already shows the segment.
    const qint64 at = m_clock.elapsed() + sweepMilliseconds / 4;
    const double phase = double(at % sweepMilliseconds) / sweepMilliseconds;
    // The sweep runs from just outside the left edge to just outside the right one, and the
    // intersection below trims what sticks out. With an inner width of 100 the segment is 30 wide,
    // and phase 0.25 puts it at -30 + 0.25 * 130 = 2.5 from the inner edge.
    const double left = inner.left() - segment + phase * (inner.width() + segment);
    const QRectF piece = QRectF(left, inner.top(), segment, inner.height()).intersected(inner);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight));
    const double radius = std::min(3.0, inner.height() / 2);
    painter.drawRoundedRect(piece, radius, radius);
}

void ActivityBar::hideEvent(QHideEvent *event) {
    m_frames.stop();
    QProgressBar::hideEvent(event);
}
