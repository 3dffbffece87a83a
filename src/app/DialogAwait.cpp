/*
 * Folds a dialog's two possible endings into one stored result, announced once through done().
 */
#include "app/DialogAwait.h"

#include <qcorosignal.h>

DialogAwait::DialogAwait(QDialog *dialog) {
    auto finish = [this](int result) {
        // A finished dialog is usually destroyed later; the first result stands.
        if (m_done)
            return;
        m_done = true;
        m_result = result;
        Q_EMIT done(result);
    };
    connect(dialog, &QDialog::finished, this, finish);
    connect(dialog, &QObject::destroyed, this, [finish] { finish(QDialog::Rejected); });
}

QCoro::Task<int> DialogAwait::result() {
    // done() is emitted only once, so awaiting it after the end would wait for ever.
    if (!m_done)
        co_return co_await qCoro(this, &DialogAwait::done);
    co_return m_result;
}
