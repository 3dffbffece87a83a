#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>
#include <chrono>

// "HH:MM:SS" of a local time, each part zero-padded to two digits.
QString formatClock(const QTime &time);
QString formatClock(const QDateTime &dateTime);
// "H:MM:SS" with every part padded to at least two digits; hours do not wrap at 24.
QString formatDuration(std::chrono::microseconds duration);
