#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <thread>

// How long the main event loop (and so the window) could not react, measured without waking
// it. A timer on the loop would: on this kind of virtual machine each wake-up of an idle
// thread costs about 0.1 ms of processor time, so a 10 ms timer added about 1 s to a
// 100-second import, counted as the program's own.
//
// A thread of its own looks every `interval` at what the main thread is doing
// (/proc/self/task/<id>/syscall). While the main thread waits in poll the loop is idle and
// would react at once. Otherwise a probe is posted to the loop (one at a time), and the delay
// until the loop handles it is the loop's latency at that moment: a stall of T shows as a
// delay between T - interval and T, as with a timer. Probes reach a loop that is awake, so
// they cost it no wake-up; the sampling thread's own processor time is given by ownCpuSeconds()
// for the benchmark to leave out. Linux only.
class EventLoopWatchdog : public QObject {
public:
    // Construct on the thread whose loop is watched.
    explicit EventLoopWatchdog(int intervalMs = 10, double stallLimitMs = 50);
    ~EventLoopWatchdog() override;

    void start();
    void stop();

    // The worst delay since start(), in milliseconds.
    double worstMs() const { return m_worstMs; }
    // Of the worst delay, while its probe waited: the time the main thread ran, and the time
    // it was ready to run but waited for a processor (taken by other threads or processes).
    double worstRanMs() const { return m_worstRanMs; }
    double worstWaitedMs() const { return m_worstWaitedMs; }
    // Delays above the limit given at construction.
    int stallsOverLimit() const { return m_overLimit; }
    // Samples taken, and probes posted because the loop was busy.
    int samples() const { return m_samples.load(); }
    int probes() const { return m_probes; }
    // The worst delay since the previous call (or start()); starts a new window.
    double takeWindowWorstMs();
    // Processor time of the sampling thread so far, in seconds.
    double ownCpuSeconds() const;

private:
    void sample();
    void probeArrived(qint64 postedNs);
    void note(double delayMs, double ranMs = 0, double waitedMs = 0);

    // The main thread's processor time and wait for a processor so far (schedstat).
    struct Sched {
        qint64 ranNs = 0;
        qint64 waitedNs = 0;
    };
    Sched mainSched() const;

    int m_intervalMs;
    double m_stallLimitMs;
    long m_mainThreadId;
    QElapsedTimer m_clock;
    std::thread m_sampler;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_probeOut{false};
    std::atomic<qint64> m_probePostedNs{0};
    Sched m_probeSched; // written before m_probeOut is set, read after it is taken
    std::atomic<int> m_samples{0};
    int m_probes = 0;
    double m_worstMs = 0;
    double m_worstRanMs = 0;
    double m_worstWaitedMs = 0;
    double m_windowWorstMs = 0;
    int m_overLimit = 0;
};
