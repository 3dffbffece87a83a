/*
 * Swaps in new reports and notifies listeners, with both assign() forms ending in one identity
 * check.
 */
#include "progress/ProgressObservable.h"

// A null first report is replaced by a default one, which keeps current() dereferenceable.
ProgressObservable::ProgressObservable(std::shared_ptr<const ImportProgress> first, QObject *parent)
    : QObject(parent)
    , m_current(first ? std::move(first) : std::make_shared<const ImportProgress>()) {}

void ProgressObservable::assign(std::shared_ptr<const ImportProgress> progress) {
    if (!progress || progress == m_current)
        return;
    // Stored before the signal, so listeners calling current() get the new report.
    m_current = std::move(progress);
    Q_EMIT changed();
}

void ProgressObservable::assign(ImportProgress progress) {
    assign(std::make_shared<const ImportProgress>(std::move(progress)));
}
