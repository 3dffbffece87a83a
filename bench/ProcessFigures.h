#pragma once

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

// Figures of this process (every thread), for the benchmarks.
namespace process_figures {

// User plus system processor time so far, in seconds.
inline double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The largest resident memory so far, in KB.
inline long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor time of the calling thread only, in seconds.
inline double threadCpuSeconds() {
    return cpuSeconds(RUSAGE_THREAD);
}

// Context switches so far (voluntary plus involuntary), every thread together.
inline long contextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The resident memory now, in KB (0 when unknown).
inline long currentRssKb() {
    long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2)
            pages = 0;
        std::fclose(statm);
    }
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace process_figures
