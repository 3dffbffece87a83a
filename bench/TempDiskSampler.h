#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <thread>

// The disk this process holds in files besides the database it reads, sampled every few
// milliseconds from its open files (Linux /proc/self/fd): the database's copy and SQLite's
// temporary files, which are removed from their folder as soon as they are opened and so show
// in no listing. Files are counted by the blocks they take, each once however often it is open.
class TempDiskSampler {
public:
    explicit TempDiskSampler(const QString &database, int intervalMs = 5);
    ~TempDiskSampler();
    TempDiskSampler(const TempDiskSampler &) = delete;
    TempDiskSampler &operator=(const TempDiskSampler &) = delete;

    void start();
    void stop();
    // The largest sum seen, in bytes.
    std::int64_t peakBytes() const { return m_peak.load(); }
    // The processor time its sampling thread used: the benchmark's, not the program's.
    double ownCpuSeconds() const { return m_ownCpuSeconds.load(); }

private:
    std::int64_t sample() const;

    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    int m_intervalMs;
    std::atomic<bool> m_running{false};
    std::atomic<std::int64_t> m_peak{0};
    std::atomic<double> m_ownCpuSeconds{0};
    std::thread m_thread;
};
