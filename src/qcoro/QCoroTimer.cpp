// Awaiting a QTimer's timeout, the compiled part of QCoro's timer support (qcorotimer.h). Only
// built where QCoro's library is not installed (the MinGW cross build); see
// cmake/QCoroFromHeaders.cmake.
#include <qcorotimer.h>

namespace QCoro::detail {

QCoroTimer::WaitForTimeoutOperation::WaitForTimeoutOperation(QTimer *timer)
    : mTimer(timer) {}

QCoroTimer::WaitForTimeoutOperation::WaitForTimeoutOperation(QTimer &timer)
    : mTimer(&timer) {}

bool QCoroTimer::WaitForTimeoutOperation::await_ready() const noexcept {
    return !mTimer || !mTimer->isActive();
}

void QCoroTimer::WaitForTimeoutOperation::await_suspend(std::coroutine_handle<> awaitingCoroutine) {
    // One-shot: the connection is dropped before the coroutine goes on, which may destroy
    // the timer.
    mConn = QObject::connect(mTimer, &QTimer::timeout, mTimer, [this, awaitingCoroutine]() {
        QObject::disconnect(mConn);
        awaitingCoroutine.resume();
    });
}

void QCoroTimer::WaitForTimeoutOperation::await_resume() const {}

QCoroTimer::QCoroTimer(QTimer *timer)
    : mTimer(timer) {}

Task<void> QCoroTimer::waitForTimeout() const {
    if (mTimer && mTimer->isActive()) {
        co_await WaitForTimeoutOperation{mTimer.data()};
    }
}

} // namespace QCoro::detail
