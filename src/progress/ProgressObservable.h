#pragma once

#include "progress/ImportProgress.h"

#include <QObject>
#include <memory>

// Holds the latest progress report of an operation. Assigning a report that is not
// the one held emits changed(), even when its contents are equal: reports are
// compared by identity.
class ProgressObservable : public QObject {
    Q_OBJECT
public:
    explicit ProgressObservable(std::shared_ptr<const ImportProgress> first,
                                QObject *parent = nullptr);

    // Never null.
    const std::shared_ptr<const ImportProgress> &current() const { return m_current; }
    // A null report is ignored, so listeners always have one to show.
    void assign(std::shared_ptr<const ImportProgress> progress);
    void assign(ImportProgress progress);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<const ImportProgress> m_current;
};
