#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A timer on the main event loop that ticks every `interval` and keeps the largest delay of a
// tick beyond its interval: how long the loop (and so the window) could not react.
class EventLoopWatchdog : public QObject {
public:
    explicit EventLoopWatchdog(int intervalMs = 10, double stallLimitMs = 50);

    void start();
    void stop();

    // The worst delay since start(), in milliseconds.
    double worstMs() const { return m_worstMs; }
    // Delays above the limit given at construction.
    int stallsOverLimit() const { return m_overLimit; }
    int ticks() const { return m_ticks; }
    // The worst delay since the previous call (or start()); starts a new window.
    double takeWindowWorstMs();

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_intervalMs;
    double m_stallLimitMs;
    qint64 m_lastNs = 0;
    double m_worstMs = 0;
    double m_windowWorstMs = 0;
    int m_overLimit = 0;
    int m_ticks = 0;
};
