/*
 * Two threads share the work: the sampler looks at the main thread and posts a probe when it is
 * busy, and the main thread measures the probe's delay when it arrives. m_probeOut hands the probe
 * over and allows one at a time. The worst figures are plain fields without a lock, so start(),
 * stop() and takeWindowWorstMs() belong on the main thread, where probes arrive.
 */
#include "EventLoopWatchdog.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whether the thread waits for events: blocked in one of the calls an event loop sleeps in
// (glib polls, Qt's own dispatcher uses ppoll). "running", or any other call (a lock, a
// read), counts as busy.
bool waitsForEvents(long threadId) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/syscall", threadId);
    std::FILE *file = std::fopen(path, "r");
    if (!file)
        return false;
    long number = -1;
    const bool read = std::fscanf(file, "%ld", &number) == 1;
    std::fclose(file);
    if (!read)
        return false; // "running"
    return number == SYS_poll || number == SYS_ppoll || number == SYS_epoll_wait ||
           number == SYS_epoll_pwait || number == SYS_select || number == SYS_pselect6;
}

} // namespace

EventLoopWatchdog::EventLoopWatchdog(int intervalMs, double stallLimitMs)
    : m_intervalMs(intervalMs)
    , m_stallLimitMs(stallLimitMs)
    , m_mainThreadId(long(::syscall(SYS_gettid))) {
    m_clock.start();
}

EventLoopWatchdog::~EventLoopWatchdog() {
    stop();
}

void EventLoopWatchdog::start() {
    // Ends an earlier sampler first: it would race with the resets below, and assigning over a
    // joinable std::thread ends the program.
    stop();
    m_worstMs = m_windowWorstMs = m_worstRanMs = m_worstWaitedMs = 0;
    m_overLimit = m_probes = 0;
    m_samples = 0;
    m_probeOut = false;
    m_running = true;
    m_sampler = std::thread([this] {
        while (m_running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_intervalMs));
            sample();
        }
    });
}

void EventLoopWatchdog::stop() {
    if (!m_sampler.joinable())
        return;
    m_running = false;
    // After the join no new probe can be posted, so the flag tested next is final. The wait can
    // last about one interval.
    m_sampler.join();
    // A stall still under way counts too; the probe itself is dropped.
    if (m_probeOut.exchange(false))
        note(double(m_clock.nsecsElapsed() - m_probePostedNs.load()) / 1e6);
}

double EventLoopWatchdog::takeWindowWorstMs() {
    // A probe still waiting tells the stall so far.
    if (m_probeOut.load())
        m_windowWorstMs = std::max(m_windowWorstMs,
                                   double(m_clock.nsecsElapsed() - m_probePostedNs.load()) / 1e6);
    // The probe stays out, so its full delay also counts in the window where it arrives: an 80 ms
    // stall read after 30 ms gives 30 now and 80 later.
    const double worst = m_windowWorstMs;
    m_windowWorstMs = 0;
    return worst;
}

double EventLoopWatchdog::ownCpuSeconds() const {
    // Only while the thread runs; benchmarks ask before stop().
    if (!m_sampler.joinable())
        return 0;
    clockid_t clock{};
    timespec used{};
    if (pthread_getcpuclockid(const_cast<std::thread &>(m_sampler).native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0)
        return 0;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

// Sampling thread.
void EventLoopWatchdog::sample() {
    ++m_samples;
    if (m_probeOut.load() || waitsForEvents(m_mainThreadId))
        return;
    const qint64 posted = m_clock.nsecsElapsed();
    m_probePostedNs = posted;
    m_probeSched = mainSched();
    m_probeOut = true;
    // Queued, so it runs on this object's thread when the loop gets to it; a direct call would run
    // on the sampler and measure nothing.
    QMetaObject::invokeMethod(
        this, [this, posted] { probeArrived(posted); }, Qt::QueuedConnection);
}

// Main thread.
void EventLoopWatchdog::probeArrived(qint64 postedNs) {
    if (!m_probeOut.exchange(false))
        return; // stop() counted it already
    ++m_probes;
    const double delayMs = double(m_clock.nsecsElapsed() - postedNs) / 1e6;
    // Reads schedstat just for a new worst delay, since note() keeps the run and wait times for no
    // other.
    if (delayMs <= m_worstMs)
        return note(delayMs);
    const Sched now = mainSched();
    note(delayMs, double(now.ranNs - m_probeSched.ranNs) / 1e6,
         double(now.waitedNs - m_probeSched.waitedNs) / 1e6);
}

EventLoopWatchdog::Sched EventLoopWatchdog::mainSched() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", m_mainThreadId);
    Sched sched;
    if (std::FILE *file = std::fopen(path, "r")) {
        long long ran = 0, waited = 0;
        if (std::fscanf(file, "%lld %lld", &ran, &waited) == 2)
            sched = {ran, waited};
        std::fclose(file);
    }
    return sched;
}

void EventLoopWatchdog::note(double delayMs, double ranMs, double waitedMs) {
    if (delayMs > m_worstMs) {
        m_worstRanMs = ranMs;
        m_worstWaitedMs = waitedMs;
    }
    m_worstMs = std::max(m_worstMs, delayMs);
    m_windowWorstMs = std::max(m_windowWorstMs, delayMs);
    // A delay of exactly the limit is not counted.
    if (delayMs > m_stallLimitMs)
        ++m_overLimit;
}
