#include "app/BrowserCommand.h"

#include <QTest>

// The Windows command line that opens an address: whatever the address holds, cmd must see one
// quoted argument and nothing it would run.
class BrowserCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowsArguments_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("arguments");
        QTest::newRow("plain") << "https://updates.example.com/trasvik-0.3.0.exe"
                               << "/c start \"\" \"https://updates.example.com/trasvik-0.3.0.exe\"";
        QTest::newRow("query")
            << "https://updates.example.com/get?v=0.3.0&os=win"
            << "/c start \"\" \"https://updates.example.com/get?v=0.3.0&os=win\"";
        QTest::newRow("cmd's own characters")
            << "https://updates.example.com/a b\"&calc|x^<y>"
            << "/c start \"\" \"https://updates.example.com/a%20b%22&calc%7Cx%5E%3Cy%3E\"";
    }
    void windowsArguments() {
        QFETCH(QString, address);
        QFETCH(QString, arguments);
        QCOMPARE(BrowserCommand::program, QStringLiteral("cmd"));
        QCOMPARE(BrowserCommand::windowsArguments(QUrl(address)), arguments);
    }
};

QTEST_GUILESS_MAIN(BrowserCommandTest)
#include "BrowserCommandTest.moc"
