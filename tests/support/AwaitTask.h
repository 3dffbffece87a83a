#pragma once

#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <qcorotask.h>
#include <stdexcept>
#include <utility>

// Runs a coroutine to completion on a local event loop and returns its result, rethrowing
// what it threw. (QCoro::waitFor hangs when the task throws.) Fails after timeoutMs.
namespace test_support {

template <typename T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 60000) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&](QCoro::Task<T> inner) -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(inner));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner(std::move(task));
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("awaitTask: timed out");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void awaitTask(QCoro::Task<> task, int timeoutMs = 60000);

} // namespace test_support
