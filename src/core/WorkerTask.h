#pragma once

#include <QException>
#include <QFuture>
#include <exception>
#include <qcorofuture.h>
#include <qcorotask.h>

// Awaits work started with QtConcurrent::run and rethrows what it threw as it was thrown
// (QtConcurrent wraps every exception that is not a QException).
template <typename T> QCoro::Task<T> awaitWorker(QFuture<T> future) {
    try {
        co_return co_await future;
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}
