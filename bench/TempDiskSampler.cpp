/*
 * Adds up the disk blocks of the regular files this process holds open, leaving out one database,
 * and keeps the largest sum. The constructor records that database's device and inode, start()
 * takes a first sample and launches a thread that repeats it, and stop() ends and joins that
 * thread. The results are atomics, so they can be read while sampling runs.
 */
#include "TempDiskSampler.h"

#include "ProcessFigures.h"

#include <QFile>
#include <chrono>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>

TempDiskSampler::TempDiskSampler(const QString &database, int intervalMs)
    : m_intervalMs(intervalMs) {
    struct stat status {};
    if (::stat(QFile::encodeName(database).constData(), &status) == 0) {
        m_device = status.st_dev;
        m_inode = status.st_ino;
    }
}

TempDiskSampler::~TempDiskSampler() {
    stop();
}

void TempDiskSampler::start() {
    // Joins an earlier thread first: assigning to a std::thread that is still joinable would
    // terminate the program.
    stop();
    m_peak = sample();
    m_running = true;
    m_thread = std::thread([this] {
        while (m_running) {
            const std::int64_t now = sample();
            if (now > m_peak)
                m_peak = now;
            m_ownCpuSeconds = process_figures::threadCpuSeconds();
            std::this_thread::sleep_for(std::chrono::milliseconds(m_intervalMs));
        }
        m_ownCpuSeconds = process_figures::threadCpuSeconds();
    });
}

void TempDiskSampler::stop() {
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

std::int64_t TempDiskSampler::sample() const {
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return 0;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    std::int64_t bytes = 0;
    while (const dirent *entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        struct stat status {};
        // stat follows the link to the open file even after its name is gone. Pipes, sockets and
        // the directory handle opened above are not regular files and drop out.
        if (::stat(link.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (status.st_dev == m_device && status.st_ino == m_inode)
            continue;
        if (seen.emplace(status.st_dev, status.st_ino).second)
            bytes += std::int64_t(status.st_blocks) * 512;
    }
    ::closedir(fds);
    return bytes;
}
