/*
 * Pins down how the legacy functions turn loosely typed SQL column values into text, decimals,
 * flags, whole codes and barcode lists. Most tests are tables of an input and its expected result,
 * which Qt Test feeds row by row to the slot named like the _data() slot. Text and decimal reading
 * accept any column type listed and fall back to a replacement mark or 0.0 on bad input, whereas
 * flags and whole codes throw a Failure for text and blobs.
 */
#include "pos_import/LegacyValues.h"
#include "service/Failure.h"

#include <QTest>
#include <cmath>
#include <limits>

// Lets QTest::addColumn() and QFETCH carry an SqlValue. The macro has to stand outside any
// namespace and before the first such use.
Q_DECLARE_METATYPE(SqlValue)

namespace {

// Column values whose bytes must outlive the SqlValue views in the tables below.
SqlValue text(const char *bytes) {
    // Callers pass string literals, which live as long as the program; a temporary string here
    // would leave the row with a dangling view.
    return SqlValue::ofText(bytes);
}
SqlValue blob(std::string_view bytes) {
    return SqlValue::ofBlob(bytes);
}

} // namespace

class LegacyValuesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Integers print without a fraction, while a whole real keeps ".0", so 1.0 gives "1.0" and not
    // "1".
    void textRule_data() {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << SqlValue::null() << "";
        QTest::newRow("integer id") << SqlValue::ofInteger(42) << "42";
        QTest::newRow("negative integer") << SqlValue::ofInteger(-7) << "-7";
        QTest::newRow("whole real") << SqlValue::ofReal(1.0) << "1.0";
        QTest::newRow("real") << SqlValue::ofReal(12.5) << "12.5";
        QTest::newRow("shortest real") << SqlValue::ofReal(0.1) << "0.1";
        QTest::newRow("negative real") << SqlValue::ofReal(-3.25) << "-3.25";
        QTest::newRow("large whole real")
            << SqlValue::ofReal(123456789012345680000.0) << "123456789012345680000.0";
        // Exponent form starts somewhere above 1.2e20, which the row before still writes in full,
        // and no later than 1e21. At the small end 0.000001 is still written out and 1.5e-7 is
        // not.
        QTest::newRow("huge real") << SqlValue::ofReal(1e21) << "1e+21";
        QTest::newRow("small real") << SqlValue::ofReal(0.000001) << "0.000001";
        QTest::newRow("tiny real") << SqlValue::ofReal(1.5e-7) << "1.5e-7";
        QTest::newRow("blanks around") << text("  Mercado \t\r\n") << "Mercado";
        // The byte order mark, no-break space, ideographic space and narrow no-break space are all
        // trimmed. The literal is split because C, a and f are hex digits and would be read as
        // part of the \xA0 escape.
        QTest::newRow("unicode blanks and bom") << text("\xEF\xBB\xBF\xC2\xA0"
                                                        "Caf\xC3\xA9\xE3\x80\x80\xE2\x80\xAF")
                                                << "Caf\u00e9";
        QTest::newRow("zero width space is kept") << text("\xE2\x80\x8B"
                                                          "a")
                                                  << "\u200Ba";
        // 0xE3 opens a three-byte sequence, but the o after it cannot continue one. Only the bad
        // byte is replaced and the o survives.
        QTest::newRow("latin-1 byte") << text("Jo\xE3o") << "Jo\uFFFDo";
        // The two bytes are a valid start of a three-byte character, so together they give one
        // mark, unlike the surrogate bytes in the next row.
        QTest::newRow("truncated sequence at the end") << text("abc\xE2\x82") << "abc\uFFFD";
        // 0xA0 may not follow 0xED in UTF-8, so the sequence breaks at its first byte and the
        // other two are stray continuation bytes: three marks.
        QTest::newRow("surrogate bytes, one mark per byte")
            << text("a\xED\xA0\x80z") << "a\uFFFD\uFFFD\uFFFDz";
        QTest::newRow("overlong slash") << text("\xC0\xAF") << "\uFFFD\uFFFD";
        QTest::newRow("blob with bom") << blob("\xEF\xBB\xBF<xml/>\n") << "<xml/>";
        QTest::newRow("blob with invalid bytes") << blob("<a>\xFF</a>") << "<a>\uFFFD</a>";
        // Long texts are checked a word at a time; a bad byte after whole words still counts.
        QTest::newRow("bad byte after ascii words") << text("aaaaaaaaaaaaaaaaaaaa\xFF"
                                                            "bbbbbbbbb")
                                                    << "aaaaaaaaaaaaaaaaaaaa\uFFFDbbbbbbbbb";
        // Sixteen ASCII bytes fill two eight-byte words, so the two-byte character opens the third
        // and must come through unchanged.
        QTest::newRow("multibyte after ascii words") << text("aaaaaaaaaaaaaaaa\xC3\xA7"
                                                             "bbbbbbbb")
                                                     << "aaaaaaaaaaaaaaaa\u00E7bbbbbbbb";
    }

    // Both functions must give the same result for each row, whether the value is null, a number,
    // text or a blob.
    void textRule() {
        QFETCH(SqlValue, value);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(legacy::text(value)), expected);
        QCOMPARE(QString::fromStdString(legacy::blobText(value)), expected);
    }

    // Anything that cannot be read as one finite number gives 0.0 instead of an error, and a
    // single comma counts as the decimal point.
    void decimalRule_data() {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("null") << SqlValue::null() << 0.0;
        QTest::newRow("integer") << SqlValue::ofInteger(10) << 10.0;
        QTest::newRow("real") << SqlValue::ofReal(2.5) << 2.5;
        QTest::newRow("infinite real")
            << SqlValue::ofReal(std::numeric_limits<double>::infinity()) << 0.0;
        QTest::newRow("decimal comma") << text("12,5") << 12.5;
        QTest::newRow("decimal point") << text("3.75") << 3.75;
        QTest::newRow("blanks around") << text(" \t2,50 ") << 2.5;
        QTest::newRow("signs") << text("-2") << -2.0;
        QTest::newRow("plus sign") << text("+1,5") << 1.5;
        QTest::newRow("exponent") << text("1e3") << 1000.0;
        QTest::newRow("leading point") << text(".5") << 0.5;
        QTest::newRow("trailing point") << text("5.") << 5.0;
        // With both a point and a comma the whole text is refused; reading the leading part would
        // give 1.234. Likewise "12abc" below gives 0.0, not 12.
        QTest::newRow("thousands and comma") << text("1.234,56") << 0.0;
        QTest::newRow("word") << text("abc") << 0.0;
        QTest::newRow("empty") << text("") << 0.0;
        QTest::newRow("sign only") << text("-") << 0.0;
        QTest::newRow("bare exponent") << text("1e") << 0.0;
        QTest::newRow("not a number") << text("NaN") << 0.0;
        QTest::newRow("infinity word") << text("Infinity") << 0.0;
        // Beyond the largest double, about 1.8e308, so a plain conversion would give infinity. It
        // becomes 0.0, as the infinite real does.
        QTest::newRow("overflow") << text("1e999") << 0.0;
        QTest::newRow("hexadecimal") << text("0x10") << 0.0;
        QTest::newRow("trailing garbage") << text("12abc") << 0.0;
    }

    void decimalRule() {
        QFETCH(SqlValue, value);
        QFETCH(double, expected);
        const double result = legacy::decimal(value);
        QVERIFY(std::isfinite(result));
        QCOMPARE(result, expected);
    }

    // Only a value that is 1 after dropping the fraction is true, so 1.9 is true while 2 and -1
    // are false, unlike the C++ rule that any nonzero number is true.
    void flagReading_data() {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("null") << SqlValue::null() << false;
        QTest::newRow("one") << SqlValue::ofInteger(1) << true;
        QTest::newRow("zero") << SqlValue::ofInteger(0) << false;
        QTest::newRow("two") << SqlValue::ofInteger(2) << false;
        QTest::newRow("minus one") << SqlValue::ofInteger(-1) << false;
        QTest::newRow("real one") << SqlValue::ofReal(1.0) << true;
        QTest::newRow("real truncated to one") << SqlValue::ofReal(1.9) << true;
        QTest::newRow("real truncated to zero") << SqlValue::ofReal(0.99) << false;
    }

    void flagReading() {
        QFETCH(SqlValue, value);
        QFETCH(bool, expected);
        QCOMPARE(legacy::flag(value, "principal"), expected);
    }

    // Text is refused by its column type, even when it spells a number such as "1". The message
    // quotes text but only notes that a blob is binary.
    void nonNumericFlagAndCodeFail_data() {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("text") << text("1")
                              << "Exception: Valor nao numerico na coluna cancelado: \"1\".";
        QTest::newRow("blob")
            << blob("\x01")
            << "Exception: Valor nao numerico na coluna cancelado (dados binarios).";
    }

    void nonNumericFlagAndCodeFail() {
        QFETCH(SqlValue, value);
        QFETCH(QString, message);
        // Runs flag() and then wholeCode() on the same value, since both must fail with the same
        // message, built around the column name passed in.
        for (int rule = 0; rule < 2; ++rule) {
            try {
                if (rule == 0)
                    legacy::flag(value, "cancelado");
                else
                    legacy::wholeCode(value, "cancelado");
                // Reached only if the call did not throw. QFAIL returns from the slot, so the
                // second rule is not tried after such a failure.
                QFAIL("a non-numeric value was accepted");
            } catch (const Failure &failure) {
                QCOMPARE(failure.displayText(), message);
            }
        }
    }

    // Null reads as -1, and reals are cut toward zero, so -2.5 gives -2 and not -3.
    void wholeCode_data() {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("null") << SqlValue::null() << qint64(-1);
        QTest::newRow("integer") << SqlValue::ofInteger(4) << qint64(4);
        QTest::newRow("whole real") << SqlValue::ofReal(3.0) << qint64(3);
        QTest::newRow("real truncated") << SqlValue::ofReal(3.9) << qint64(3);
        QTest::newRow("negative real truncated") << SqlValue::ofReal(-2.5) << qint64(-2);
        // Converting an out-of-range double to an integer is undefined in C++, so the result must
        // be capped at the limit rather than simply cast.
        QTest::newRow("beyond the range")
            << SqlValue::ofReal(1e30) << std::numeric_limits<qint64>::max();
    }

    void wholeCode() {
        QFETCH(SqlValue, value);
        QFETCH(qint64, expected);
        // The legacy:: prefix is needed because the slot has the same name and would be found
        // first.
        QCOMPARE(qint64(legacy::wholeCode(value, "forma_pagamento")), expected);
    }

    void barcodeSplit_data() {
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("separators only") << "||" << QStringList{};
        // Splitting at the bars gives " 789 ", "   ", "123" and "789". Trimming empties the
        // second, which is dropped; the repeated 789 stays, in its place.
        QTest::newRow("blanks, order and duplicates")
            << " 789 |   |123|789" << QStringList{"789", "123", "789"};
        QTest::newRow("unicode blanks") << "\u00A0a\u00A0|\uFEFFb" << QStringList{"a", "b"};
    }

    void barcodeSplit() {
        QFETCH(QString, joined);
        QFETCH(QStringList, expected);
        QStringList pieces;
        for (const std::string &piece : legacy::splitBarcodes(joined.toStdString()))
            pieces << QString::fromStdString(piece);
        // Compares length and order as well as content, so a kept empty piece or a removed
        // duplicate fails the row.
        QCOMPARE(pieces, expected);
    }
};

QTEST_GUILESS_MAIN(LegacyValuesTest)
#include "LegacyValuesTest.moc"
