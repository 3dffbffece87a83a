#include <QByteArray>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

// Worker threads that ran a regular expression end, and so does the program. On Windows a
// thread's thread-local objects could be destroyed after their storage was freed: a worker's
// end then read freed memory, and the fault inside its exit left a runtime lock held that the
// program's own exit waited on for ever.
class WorkerThreadExitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void workersThatMatchedEndCleanly() {
        for (int round = 0; round < 16; ++round) {
            // Counted here and checked on the test's own thread, where Qt Test takes failures.
            std::atomic<int> matched = 0;
            std::vector<std::unique_ptr<QThread>> workers;
            for (int i = 0; i < 8; ++i) {
                workers.emplace_back(QThread::create([i, &matched] {
                    const QRegularExpression name(
                        QStringLiteral("^zelto_(\\d{1,10})_[A-Za-z0-9]+$"));
                    if (name.match(QStringLiteral("zelto_%1_Ab12").arg(i)).hasMatch())
                        ++matched;
                }));
                workers.back()->start();
            }
            // Freed memory is handed out again at once, as in a busy program.
            std::vector<QByteArray> churn;
            for (int i = 0; i < 2000; ++i)
                churn.emplace_back(16 + i % 64, char('a' + i % 26));
            for (const auto &worker : workers)
                QVERIFY(worker->wait(30000));
            QCOMPARE(matched.load(), 8);
        }
    }
};

QTEST_GUILESS_MAIN(WorkerThreadExitTest)
#include "WorkerThreadExitTest.moc"
