#include "EventLoopWatchdog.h"

#include <algorithm>

EventLoopWatchdog::EventLoopWatchdog(int intervalMs, double stallLimitMs)
    : m_intervalMs(intervalMs)
    , m_stallLimitMs(stallLimitMs) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void EventLoopWatchdog::start() {
    m_worstMs = m_windowWorstMs = 0;
    m_overLimit = m_ticks = 0;
    m_clock.start();
    m_lastNs = 0;
    m_timer.start();
}

void EventLoopWatchdog::stop() {
    tick(); // a stall still under way counts too
    m_timer.stop();
}

double EventLoopWatchdog::takeWindowWorstMs() {
    const double worst = m_windowWorstMs;
    m_windowWorstMs = 0;
    return worst;
}

void EventLoopWatchdog::tick() {
    const qint64 nowNs = m_clock.nsecsElapsed();
    const double delayMs = double(nowNs - m_lastNs) / 1e6 - m_intervalMs;
    m_lastNs = nowNs;
    ++m_ticks;
    m_worstMs = std::max(m_worstMs, delayMs);
    m_windowWorstMs = std::max(m_windowWorstMs, delayMs);
    if (delayMs > m_stallLimitMs)
        ++m_overLimit;
}
