/*
 * Lets a screen's operations run one at a time and report only while the screen is shown.
 */
#include "core/ScreenState.h"

#include "interaction/Interaction.h"

void ScreenState::announce() {
    if (m_shown)
        Q_EMIT changed();
}

void ScreenState::notifyShown(const QString &text) {
    if (m_shown)
        m_interaction.notify(text);
}

QCoro::Task<> ScreenState::guarded(bool &busy, std::function<QCoro::Task<>()> action,
                                   std::function<void(std::exception_ptr)> failed) {
    if (busy)
        co_return;
    // Needs a shared_ptr owner, or shared_from_this() throws; holding it keeps the members usable
    // after the await.
    const std::shared_ptr<ScreenState> self = shared_from_this();
    busy = true;
    Q_EMIT changed();
    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    // Checked after the await, since the screen may have gone meanwhile.
    if (!m_shown)
        co_return;
    if (error && failed)
        failed(error);
    busy = false;
    Q_EMIT changed();
}
