/*
 * Checks that releaseOffLoop() destroys the object it is given on another thread than the
 * caller's, using a Witness that records where its destructor ran.
 */
#include "core/OffLoopRelease.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

// Notes the thread that destroys it; a moved-from one notes nothing.
struct Witness {
    std::shared_ptr<std::atomic<QThread *>> destroyedOn;
    explicit Witness(std::shared_ptr<std::atomic<QThread *>> where)
        : destroyedOn(std::move(where)) {}
    Witness(Witness &&other) noexcept = default;
    ~Witness() {
        if (destroyedOn)
            destroyedOn->store(QThread::currentThread());
    }
};

} // namespace

class OffLoopReleaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void destroysOnAWorker() {
        auto where = std::make_shared<std::atomic<QThread *>>(nullptr);
        releaseOffLoop(Witness(where));
        // The destruction happens at some later moment, so the test polls; reading `where` at once
        // could still find null.
        QTRY_VERIFY(where->load() != nullptr);
        QVERIFY(where->load() != QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(OffLoopReleaseTest)
#include "OffLoopReleaseTest.moc"
