/*
 * Writes times of day and durations as colon-separated text, with one shared helper for the
 * padding.
 */
#include "progress/ProgressClock.h"

namespace {
// Pads but never shortens: 5 becomes 05 and 100 stays 100.
QString twoDigits(qint64 value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}
} // namespace

QString formatClock(const QTime &time) {
    return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute()) + QLatin1Char(':') +
           twoDigits(time.second());
}

QString formatClock(const QDateTime &dateTime) {
    return formatClock(dateTime.toLocalTime().time());
}

// Whole units only, the rest is cut off. 3725 seconds give 1 hour, 62 - 60 = 2 minutes and 3725 -
// 3720 = 5 seconds: 01:02:05.
QString formatDuration(std::chrono::microseconds duration) {
    const qint64 d = duration.count();
    const qint64 hours = d / 3'600'000'000;
    const qint64 minutes = d / 60'000'000 - hours * 60;
    const qint64 seconds = d / 1'000'000 - (d / 60'000'000) * 60;
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') +
           twoDigits(seconds);
}
