#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace test_support {

// A FIFO at `path` while the object lives (POSIX only: supported() says whether one was made).
// A reader that blocks on it, the fault these fixtures look for, is let go after `patience` by
// opening and closing the writing end, so a failing test fails instead of hanging; released()
// then says so.
class FifoFixture {
public:
    explicit FifoFixture(const QString &path,
                         std::chrono::milliseconds patience = std::chrono::seconds(5))
        : m_path(QFile::encodeName(path)) {
#ifndef _WIN32
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_releaser = std::thread([this, patience] { releaseAfter(patience); });
#else
        (void)patience;
#endif
    }
    ~FifoFixture() {
        m_done = true;
        if (m_releaser.joinable())
            m_releaser.join();
        if (m_made)
            QFile::remove(QFile::decodeName(m_path));
    }
    FifoFixture(const FifoFixture &) = delete;
    FifoFixture &operator=(const FifoFixture &) = delete;

    bool supported() const {
        return m_made;
    }
    bool released() const {
        return m_released;
    }

private:
    void releaseAfter(std::chrono::milliseconds patience) {
#ifndef _WIN32
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!m_done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            // Succeeds only while someone waits to read; closing it gives that reader an end.
            const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                m_released = true;
                ::close(writer);
            }
        }
#else
        (void)patience;
#endif
    }

    const QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_released{false};
    std::thread m_releaser;
};

// At `path`, a FIFO (held in `fifo`) or a folder: what a person may pick that is no regular
// file. False when this system cannot make it.
inline bool makeNonRegularFile(const QString &path, bool makeFifo,
                               std::optional<FifoFixture> &fifo) {
    if (!makeFifo)
        return QDir().mkdir(path);
    fifo.emplace(path);
    return fifo->supported();
}

} // namespace test_support
