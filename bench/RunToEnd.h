#pragma once

#include <QEventLoop>
#include <exception>
#include <qcorotask.h>

namespace bench_support {

inline QCoro::Task<> guarded(QCoro::Task<> task, bool &done, std::exception_ptr &failure,
                             QEventLoop &loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

// Runs a task on this thread's event loop until it ends; rethrows its failure.
// (QCoro::waitFor never returns when the task throws.)
inline void runToEnd(QCoro::Task<> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    QCoro::Task<> running = guarded(std::move(task), done, failure, loop);
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace bench_support
