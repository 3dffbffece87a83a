/*
 * Checks the functions that turn an ImportProgress into fractions, percentages and display texts,
 * then the observable that hands records to listeners. The formatting tests are tables: a _data
 * method fills the rows, and the method of the same name runs once for each. Counts are optional,
 * so the record table covers absent, zero, negative and excessive values. The observable test is
 * one sequence in which each step relies on the signal count left by the one before.
 */
#include "progress/ImportProgress.h"
#include "progress/ProgressClock.h"
#include "progress/ProgressObservable.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
constexpr double noFraction = -1; // stands for "no record fraction" in the table
}

class ImportProgressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordReadings_data() {
        // The counts are QVariant so that a row can leave one out: an invalid variant means the
        // field is not set at all, which differs from zero.
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<bool>("finishing");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("input");

        const QVariant none;
        // A total of zero gives no fraction, since there is nothing to divide by, yet both counts
        // are present and still appear in the message.
        QTest::newRow("0 of 0") << QVariant(0) << QVariant(0) << false << noFraction
                                << "Registros da etapa"
                                << "Lendo (0/0)"
                                << "Lendo";
        QTest::newRow("finishing without counts")
            << none << none << true << noFraction << "Finalizacao da etapa"
            << "Lendo"
            << "Lendo";
        // Finishing takes precedence over the counts: 5 of 5 would be 1.0, but no fraction is
        // reported and the label changes. The message keeps its counts.
        QTest::newRow("finishing with counts")
            << QVariant(5) << QVariant(5) << true << noFraction << "Finalizacao da etapa"
            << "Lendo (5/5)"
            << "Lendo";
        // With either count missing there is neither a fraction nor a count suffix in the message.
        QTest::newRow("current missing")
            << none << QVariant(10) << false << noFraction << "Registros da etapa"
            << "Lendo"
            << "Lendo";
        QTest::newRow("total missing")
            << QVariant(3) << none << false << noFraction << "Registros da etapa"
            << "Lendo"
            << "Lendo";
        QTest::newRow("negative total")
            << QVariant(3) << QVariant(-1) << false << noFraction << "Registros da etapa"
            << "Lendo (3/-1)"
            << "Lendo";
        // recordFraction does not clamp: it returns 1.5, and only the label limits it to 100%.
        QTest::newRow("150 of 100")
            << QVariant(150) << QVariant(100) << false << 1.5 << "Registros da etapa (100%)"
            << "Lendo (150/100)"
            << "Lendo";
        QTest::newRow("1 of 8 rounds half up")
            << QVariant(1) << QVariant(8) << false << 0.125 << "Registros da etapa (13%)"
            << "Lendo (1/8)"
            << "Lendo";
        QTest::newRow("1 of 3 rounds down")
            << QVariant(1) << QVariant(3) << false << 1.0 / 3 << "Registros da etapa (33%)"
            << "Lendo (1/3)"
            << "Lendo";
        QTest::newRow("0 of 1") << QVariant(0) << QVariant(1) << false << 0.0
                                << "Registros da etapa (0%)"
                                << "Lendo (0/1)"
                                << "Lendo";
        // A message that itself holds placeholders keeps them, and the counts go at the end.
        QTest::newRow("message with placeholders")
            << QVariant(2) << QVariant(9) << false << 2.0 / 9 << "Registros da etapa (22%)"
            << "Lote %1 de %2 (2/9)"
            << "Lote %1 de %2";
    }

    void recordReadings() {
        QFETCH(QVariant, current);
        QFETCH(QVariant, total);
        QFETCH(bool, finishing);
        QFETCH(double, fraction);
        QFETCH(QString, label);
        QFETCH(QString, message);
        QFETCH(QString, input);

        ImportProgress progress{.step = 1, .totalSteps = 10, .message = input};
        // Assigning only valid variants leaves the other fields at their default, which the
        // functions read as absent.
        if (current.isValid())
            progress.currentRecord = current.toInt();
        if (total.isValid())
            progress.totalRecords = total.toInt();
        progress.finishing = finishing;

        const auto actual = recordFraction(progress);
        // The exact comparison works because the marker is passed through unchanged and no row
        // expects a negative fraction.
        if (fraction == noFraction) {
            QVERIFY(!actual.has_value());
        } else {
            QVERIFY(actual.has_value());
            // QCOMPARE allows a small relative difference between doubles, so 1.0 / 3 need not
            // match to the last bit.
            QCOMPARE(*actual, fraction);
        }
        QCOMPARE(recordLabel(progress), label);
        // Chained QString::arg calls over the finished text would fill the message's own %1 and
        // %2; the last row would show that.
        QCOMPARE(messageLine(progress), message);
    }

    void percentageClampsAndRounds_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("percent");
        // Values are limited to the range 0 to 1 and then rounded: 0.125 is exact in binary and
        // gives 12.5, hence 13, while 0.1249 gives 12.49, hence 12.
        QTest::newRow("below zero") << -0.5 << 0;
        QTest::newRow("half rounds away from zero") << 0.125 << 13;
        QTest::newRow("just below half") << 0.1249 << 12;
        QTest::newRow("above one") << 1.5 << 100;
        QTest::newRow("one") << 1.0 << 100;
    }

    void percentageClampsAndRounds() {
        QFETCH(double, fraction);
        QFETCH(int, percent);
        QCOMPARE(percentage(fraction), percent);
    }

    void overall_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("totalSteps");
        QTest::addColumn<double>("fraction");
        QTest::newRow("1 of 10") << 1 << 10 << 0.1;
        QTest::newRow("10 of 10") << 10 << 10 << 1.0;
        // The overall fraction is step / totalSteps held between 0 and 1, so 12 of 10 gives 1.0
        // and a negative step gives 0.
        QTest::newRow("beyond the last") << 12 << 10 << 1.0;
        QTest::newRow("step 0") << 0 << 6 << 0.0;
        QTest::newRow("negative step") << -1 << 6 << 0.0;
        // A step count of zero or less gives 0 instead of a division by zero or a negative result.
        QTest::newRow("no steps") << 1 << 0 << 0.0;
        QTest::newRow("negative steps") << 1 << -3 << 0.0;
    }

    void overall() {
        QFETCH(int, step);
        QFETCH(int, totalSteps);
        QFETCH(double, fraction);
        QCOMPARE(overallFraction(ImportProgress{.step = step, .totalSteps = totalSteps}), fraction);
    }

    void duration_data() {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        // QTestData requires the exact type of the column, so each number is made a qint64
        // explicitly.
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("under a second") << qint64(999'999) << "00:00:00";
        QTest::newRow("59 s") << qint64(59'000'000) << "00:00:59";
        // 3,661 seconds are one hour, one minute and one second. Fractions of a second are cut
        // off, not rounded, and hours neither wrap at 24 nor stop at two digits.
        QTest::newRow("61 min 1 s") << qint64(3'661'000'000) << "01:01:01";
        QTest::newRow("26 h") << qint64(26) * 3'600'000'000 << "26:00:00";
        QTest::newRow("100 h") << qint64(100) * 3'600'000'000 << "100:00:00";
        QTest::newRow("99:59:59.9") << qint64(359'999'900'000) << "99:59:59";
    }

    void duration() {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        QCOMPARE(formatDuration(std::chrono::microseconds(micros)), text);
    }

    void clock() {
        // Both QTime and QDateTime are accepted; fields are padded to two digits and milliseconds
        // are dropped.
        QCOMPARE(formatClock(QTime(9, 5, 3)), QString("09:05:03"));
        QCOMPARE(formatClock(QTime(23, 59, 59, 999)), QString("23:59:59"));
        QCOMPARE(formatClock(QDateTime(QDate(2024, 1, 2), QTime(0, 0, 7))), QString("00:00:07"));
    }

    void observableNotifiesOnIdentityNotContents() {
        auto first = std::make_shared<const ImportProgress>(ImportProgress{.step = 1});
        ProgressObservable observable(first);
        QSignalSpy changed(&observable, &ProgressObservable::changed);

        // Assigning the pointer already held is no change, so no signal is sent.
        observable.assign(first);
        QCOMPARE(changed.count(), 0);

        // The copy has equal contents at another address, and that alone is enough to notify.
        // Comparing the shared pointers below also compares addresses.
        auto equal = std::make_shared<const ImportProgress>(*first);
        observable.assign(equal);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(observable.current(), equal);

        observable.assign(ImportProgress{.step = 2});
        QCOMPARE(changed.count(), 2);
        QCOMPARE(observable.current()->step, 2);

        // A null record is ignored: no signal goes out and the previous record stays, so listeners
        // can go on reading current().
        observable.assign(std::shared_ptr<const ImportProgress>());
        QCOMPARE(changed.count(), 2);
        QVERIFY(observable.current());
    }
};

QTEST_GUILESS_MAIN(ImportProgressTest)
#include "ImportProgressTest.moc"
