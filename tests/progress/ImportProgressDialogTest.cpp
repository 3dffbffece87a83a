/*
 * Drives an ImportProgressDialog through a shared ProgressObservable and checks its texts, bars
 * and closing rules. Fixture joins the two, replaces the dialog's clock with its own time and
 * shows the window. The tests then assign new records, or move the time and fire the redraw timer
 * by hand, and read the result from child widgets found by object name. Those object names are
 * therefore as much a part of the checks as the texts.
 */
#include "progress/ImportProgressDialog.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

namespace {
const QDateTime startTime(QDate(2024, 3, 1), QTime(9, 5, 3));

// A label that is not found yields "<missing name>", so the comparison fails with a readable text
// instead of dereferencing null.
QString labelText(const QDialog &dialog, const char *name) {
    auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

QProgressBar *bar(const QDialog &dialog, const char *name) {
    return dialog.findChild<QProgressBar *>(QString::fromLatin1(name));
}

// The dialog's one-second timer, fired by hand so the test does not wait for it.
void tick(const QDialog &dialog) {
    auto *timer = dialog.findChild<QTimer *>(QStringLiteral("redrawTimer"));
    // In a helper, QVERIFY returns from the helper alone: the failure is recorded and the calling
    // test goes on.
    QVERIFY(timer);
    // The direct call emits the signal before returning, so labels can be read right after tick().
    // It does not depend on the timer running, which lets a test fire it after finish().
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// Members are initialised in declaration order, so progress must stand above the dialog that
// receives it. The clock lambda captures this, so a Fixture must not be copied or moved.
struct Fixture {
    std::shared_ptr<ProgressObservable> progress;
    QDateTime now = startTime;
    ImportProgressDialog dialog;

    explicit Fixture(ImportProgress first)
        : progress(std::make_shared<ProgressObservable>(
              std::make_shared<const ImportProgress>(std::move(first))))
        , dialog(progress) {
        // The lambda reads now at each call, so a test changes the time simply by assigning f.now.
        dialog.setClock([this] { return now; });
        dialog.show();
    }
};
} // namespace

class ImportProgressDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheLinesOfARecord() {
        Fixture f(ImportProgress{.step = 3,
                                 .totalSteps = 10,
                                 .title = "Produtos",
                                 .message = "Enviando produtos",
                                 .currentRecord = 1,
                                 .totalRecords = 8});
        QCOMPARE(f.dialog.width(), 520);
        QVERIFY(!(f.dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(f.dialog.isModal());

        QCOMPARE(labelText(f.dialog, "stepLabel"), QString("Etapa 3/10"));
        QCOMPARE(labelText(f.dialog, "startedLabel"), QString("Inicio 09:05:03"));
        QCOMPARE(labelText(f.dialog, "elapsedLabel"), QString("Decorrido 00:00:00"));
        QCOMPARE(labelText(f.dialog, "titleLabel"), QString("Produtos"));
        QCOMPARE(labelText(f.dialog, "overallLabel"), QString("Progresso geral"));
        // 1 of 8 is 0.125: the label rounds 12.5 up to 13%, while the bar, on a scale of 1000,
        // shows 125 exactly. Step 3 of 10 likewise gives 300 on the overall bar.
        QCOMPARE(labelText(f.dialog, "recordLabel"), QString("Registros da etapa (13%)"));
        QCOMPARE(labelText(f.dialog, "messageLabel"), QString("Enviando produtos (1/8)"));
        QCOMPARE(labelText(f.dialog, "warningLabel"),
                 QString("Nao feche o trasvik ate a etapa atual terminar."));
        QCOMPARE(bar(f.dialog, "overallBar")->value(), 300);
        QCOMPARE(bar(f.dialog, "overallBar")->maximum(), 1000);
        QCOMPARE(bar(f.dialog, "recordBar")->value(), 125);
        QCOMPARE(bar(f.dialog, "recordBar")->maximum(), 1000);

        // The labels follow their visual order top to bottom.
        QStringList order{"stepLabel",   "titleLabel",   "overallLabel",
                          "recordLabel", "messageLabel", "warningLabel"};
        // Starting at 1 pairs each label with the one before it; a failure prints the name of the
        // lower one.
        for (int i = 1; i < order.size(); ++i) {
            auto *above = f.dialog.findChild<QLabel *>(order[i - 1]);
            auto *below = f.dialog.findChild<QLabel *>(order[i]);
            QVERIFY2(above->y() < below->y(), qPrintable(order[i]));
        }
    }

    void followsNewRecordsAndTheClock() {
        Fixture f(ImportProgress{.step = 1, .totalSteps = 10, .message = "Lendo"});
        // Without record counts the range is 0 to 0, which Qt draws as a busy indicator.
        QVERIFY(bar(f.dialog, "recordBar")->minimum() == 0 &&
                bar(f.dialog, "recordBar")->maximum() == 0);
        QCOMPARE(bar(f.dialog, "overallBar")->value(), 100);

        f.progress->assign(ImportProgress{.step = 10,
                                          .totalSteps = 10,
                                          .title = "Fotos",
                                          .message = "Enviando fotos",
                                          .currentRecord = 150,
                                          .totalRecords = 100});
        // The checks follow assign() with no event loop between, so the dialog has to update
        // within that call. For 150 of 100 the message keeps the real counts, while the percentage
        // and the bar stop at their maximum.
        QCOMPARE(labelText(f.dialog, "stepLabel"), QString("Etapa 10/10"));
        QCOMPARE(labelText(f.dialog, "recordLabel"), QString("Registros da etapa (100%)"));
        QCOMPARE(labelText(f.dialog, "messageLabel"), QString("Enviando fotos (150/100)"));
        QCOMPARE(bar(f.dialog, "recordBar")->value(), 1000);
        QCOMPARE(bar(f.dialog, "overallBar")->value(), 1000);

        f.progress->assign(
            ImportProgress{.step = 10, .totalSteps = 10, .message = "Fechando", .finishing = true});
        QCOMPARE(labelText(f.dialog, "recordLabel"), QString("Finalizacao da etapa"));
        QCOMPARE(bar(f.dialog, "recordBar")->maximum(), 0);

        // 26 * 3600 + 61 seconds is 26:01:01: hours run past 24 instead of wrapping, and the start
        // time stays as it was.
        f.now = startTime.addSecs(26 * 3600 + 61);
        tick(f.dialog);
        QCOMPARE(labelText(f.dialog, "elapsedLabel"), QString("Decorrido 26:01:01"));
        QCOMPARE(labelText(f.dialog, "startedLabel"), QString("Inicio 09:05:03"));
    }

    void refusesToBeClosedByThePerson() {
        Fixture f(ImportProgress{.step = 1, .totalSteps = 1});
        // Three ways out are tried: the Escape key, close(), which returns false when the close
        // event is refused, and a direct reject(). The redraw timer must survive them all.
        QTest::keyClick(&f.dialog, Qt::Key_Escape);
        QVERIFY(f.dialog.isVisible());
        QVERIFY(!f.dialog.close());
        f.dialog.reject();
        QVERIFY(f.dialog.isVisible());
        QVERIFY(f.dialog.findChild<QTimer *>(QStringLiteral("redrawTimer"))->isActive());
    }

    void finishClosesAndLaterTicksChangeNothing() {
        Fixture f(ImportProgress{.step = 1, .totalSteps = 6, .message = "Validando"});
        f.dialog.finish();
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        QVERIFY(!f.dialog.findChild<QTimer *>(QStringLiteral("redrawTimer"))->isActive());

        // After finish() both sources of change are tried, a tick five seconds later and a new
        // record; the labels must keep their last texts.
        f.now = startTime.addSecs(5);
        tick(f.dialog);
        f.progress->assign(ImportProgress{.step = 2, .totalSteps = 6});
        QCOMPARE(labelText(f.dialog, "elapsedLabel"), QString("Decorrido 00:00:00"));
        QCOMPARE(labelText(f.dialog, "stepLabel"), QString("Etapa 1/6"));
        f.dialog.finish(); // a second close is harmless
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(ImportProgressDialogTest)
#include "ImportProgressDialogTest.moc"
