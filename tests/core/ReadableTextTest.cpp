/*
 * Checks where readableText() cuts a text that has too many characters or lines, and that a text
 * within the bounds comes back unchanged.
 */
#include "core/ReadableText.h"

#include <QTest>

class ReadableTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cutsAtCharactersOrLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // One character on the screen but two QChars, a surrogate pair, and the limit counts
        // QChars.
        const QString pair = QString::fromUtf16(u"\U0001F600");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("at the limit") << QString(10, 'a') << QString(10, 'a');
        QTest::newRow("one past") << QString(11, 'a') << QString(10, 'a') + "...";
        QTest::newRow("a million") << QString(1'000'000, 'a') << QString(10, 'a') + "...";
        // A cut after ten would keep the first half of the pair, so it moves back to nine. In the
        // next row 8 + 2 fills the ten exactly and the pair stays.
        QTest::newRow("pair across the cut")
            << QString(9, 'a') + pair + "b" << QString(9, 'a') + "...";
        QTest::newRow("pair just inside")
            << QString(8, 'a') + pair + "b" << QString(8, 'a') + pair + "...";
        QTest::newRow("three lines") << "a\nb\nc"
                                     << "a\nb\nc";
        QTest::newRow("fourth line") << "a\nb\nc\nd"
                                     << "a\nb\nc...";
        // Two breaks already separate three empty lines, so the third break is where the cut
        // falls.
        QTest::newRow("line breaks only") << QString(50, '\n') << "\n\n...";
    }

    // Ten characters and three lines: the bounds a screen uses, made small.
    void cutsAtCharactersOrLines() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(readableText(text, 10, 3), shown);
    }

    void keepsAReadableTextAsItIs() {
        const QString name = QString::fromLatin1("Mercado <b>Sul</b> & Cia");
        const QString kept = readableText(name);
        QCOMPARE(kept, name);
        QVERIFY(kept.isSharedWith(name)); // no copy of a text that is shown whole
        // One character over the limit is replaced by three dots, hence limit + 3.
        QCOMPARE(readableText(QString(readableTextLimit + 1, 'x')).size(), readableTextLimit + 3);
    }
};

QTEST_GUILESS_MAIN(ReadableTextTest)
#include "ReadableTextTest.moc"
