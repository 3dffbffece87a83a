#include "app/MainWindow.h"
#include "app/TrasvikBaseApp.h"
#include "components/ActivityBar.h"
#include "service/Failure.h"
#include "service/HttpClient.h"
#include "support/AwaitTask.h"

#include <QApplication>
#include <QImage>
#include <QTcpServer>
#include <QTest>

class WindowLookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole window, title bar and borders included, opens inside the free area.
    void initialSize_data() {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("full hd") << QSize(1920, 1040) << QSize(1712, 899);
        QTest::newRow("laptop: at least the layout size") << QSize(1366, 728) << QSize(1213, 687);
        QTest::newRow("laptop at 150 %: never larger") << QSize(911, 485) << QSize(893, 444);
        QTest::newRow("unknown screen") << QSize() << QSize(1040, 720);
    }
    void initialSize() {
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        const QMargins windowsFrame(8, 31, 8, 8);
        QCOMPARE(initialWindowSize(available, windowsFrame), expected);
    }

    // The toolkit's words stay in English with the program's look applied, whatever the
    // system's language: a socket error inside a failure text of ours arrives without accents.
    void qtTextsInEnglish() {
        TrasvikBaseApp::apply(*qApp);
        QVERIFY(!QApplication::windowIcon().isNull());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString url = QStringLiteral("http://127.0.0.1:%1/api").arg(closed.serverPort());
        closed.close();
        HttpClient http;
        QString failure;
        try {
            test_support::awaitTask(http.get(url, {}));
        } catch (const Failure &error) {
            failure = error.displayText();
        }
        QCOMPARE(failure, "Nao foi possivel conectar a " + url + ": Connection refused");
    }

    // The busy form is a sliding segment: most of the groove stays unfilled.
    void indeterminateBarIsNotFull() {
        ActivityBar *bar = ActivityBar::thin(QStringLiteral("busy"));
        bar->setMaximumHeight(QWIDGETSIZE_MAX);
        bar->resize(300, 12);
        bar->show();
        for (int frame = 0; frame < 3; ++frame) {
            QTest::qWait(400);
            const QImage image = bar->grab().toImage();
            int filled = 0;
            for (int x = 0; x < image.width(); ++x)
                filled += qGray(image.pixel(x, image.height() / 2)) < 150; // the dark green
            QVERIFY2(filled < image.width() / 2, qPrintable(QString::number(filled)));
        }
        delete bar;
    }
};

QTEST_MAIN(WindowLookTest)
#include "WindowLookTest.moc"
