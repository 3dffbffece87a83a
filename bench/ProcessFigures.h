#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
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

// Processor time so far of the process's live threads, summed by thread name, in seconds.
inline std::map<std::string, double> cpuSecondsByThreadName() {
    std::map<std::string, double> byName;
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // Fields after the name in parentheses: state is field 3, utime 14, stime 15.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        unsigned long utime = 0, stime = 0;
        if (std::sscanf(stat.c_str() + close + 2,
                        "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
            byName[name] += double(utime + stime) / tick;
    }
    return byName;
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
