/*
 * Holds the text conversions of XLSX cell values to fixed expectations, calling them directly
 * without building a workbook. Most cases are Qt data tables: a _data function fills named
 * columns, and the function of the same name runs once per row and fetches the columns by those
 * names. Optional results pass through one helper, so a refused value compares like a text. One
 * further test has no table and checks stored decimals against the shared number formatter instead
 * of fixed strings.
 */
#include "spreadsheet_import/xlsx/XlsxCellText.h"
#include "core/NumberText.h"
#include "spreadsheet_import/xlsx/XlsxNumberFormat.h"

#include <QTest>
#include <cmath>

// QTest keeps column values in QVariant, which needs a metatype for this enum before addColumn and
// QFETCH can carry it. The macro has to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(XlsxNumberStyle)

namespace {

// Folds "no result" into a visible marker, so tables can expect a refusal in the same QString
// column as a text. An empty result stays an empty string and is thus told apart from a refused
// one.
QString text(const std::optional<std::string> &value) {
    return value ? QString::fromStdString(*value) : QStringLiteral("<none>");
}

} // namespace

// Text forms of stored numbers, dates and times, and what a number format makes of them.
class XlsxCellTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows separate two routes: whole numbers written as plain digits keep their digits, while
    // the rest take the shortest form that reads back as the same double. Input that is no finite
    // number gives no text at all.
    void numberText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zeros after the point") << "5.00"
                                               << "5";
        QTest::newRow("integer") << "42"
                                 << "42";
        QTest::newRow("negative integer with point") << "-7.0"
                                                     << "-7";
        QTest::newRow("negative zero") << "-0.000"
                                       << "0";
        QTest::newRow("bar code") << "7891234567895"
                                  << "7891234567895";
        // Twenty digits are more than a double can hold exactly, so this row fails as soon as
        // whole numbers make a detour through floating point.
        QTest::newRow("bar code beyond a double's digits") << "78912345678951234567"
                                                           << "78912345678951234567";
        QTest::newRow("point and nothing after") << "5."
                                                 << "5";
        QTest::newRow("leading zeros") << "007"
                                       << "7";
        QTest::newRow("decimal") << "19.9"
                                 << "19.9";
        QTest::newRow("trailing zero of a decimal") << "1.10"
                                                    << "1.1";
        QTest::newRow("binary noise is kept") << "0.30000000000000004"
                                              << "0.30000000000000004";
        // Both spellings round to the same double, so the shorter one comes out. The row above
        // differs: 0.30000000000000004 is another double than 0.3, and cutting its digits would
        // change the value.
        QTest::newRow("shortest round trip") << "19.899999999999999"
                                             << "19.9";
        // The stored spelling matters, not just the value: "5.00" becomes "5", but a whole value
        // written with an exponent goes through the double form and keeps ".0".
        QTest::newRow("exponent to a whole value") << "1E5"
                                                   << "100000.0";
        QTest::newRow("small exponent") << "2.5E-3"
                                        << "0.0025";
        QTest::newRow("millionth stays plain") << "1E-6"
                                               << "0.000001";
        // Plain notation ends between this row and the one above: 0.000001 is still written out,
        // 1.5e-7 is not. The next two rows pin the upper switch in the same way, at 10^21.
        QTest::newRow("below a millionth") << "1.5E-7"
                                           << "1.5e-7";
        QTest::newRow("from 10^21 up") << "1E21"
                                       << "1e+21";
        QTest::newRow("just below 10^21") << "9.9E20"
                                          << "990000000000000000000.0";
        QTest::newRow("blanks around") << " 12.50 "
                                       << "12.5";
        QTest::newRow("leading point") << ".5"
                                       << "0.5";
        QTest::newRow("no number") << "abc"
                                   << "<none>";
        // C library parsers accept "inf" as a number, so it has to be refused explicitly. The next
        // row is refused for its size: 1E400 is past the largest double, about 1.8E308.
        QTest::newRow("infinity is no stored number") << "inf"
                                                      << "<none>";
        QTest::newRow("out of range") << "1E400"
                                      << "<none>";
        QTest::newRow("empty") << ""
                               << "<none>";
        QTest::newRow("decimal comma") << "12,5"
                                       << "<none>";
    }

    void numberText() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QCOMPARE(text(xlsx_text::numberText(stored.toStdString())), expected);
    }

    // Decimals that are taken as stored must be what the shortest-digits form of their double
    // gives: every digit count, sign, size and zero that decides between the two.
    void storedDecimalsAgreeWithTheShortestForm() {
        // Two signs, seven integer parts and eleven fractions make 154 spellings, and the eight
        // below bring the list to 162. Leading and trailing zeros are included because a stored
        // spelling may keep them while the shortest form does not.
        QStringList stored;
        for (const char *sign : {"", "-"})
            for (const char *integer : {"0", "7", "19", "123456", "1234567890123", "00", "012"})
                for (const char *fraction : {"5", "05", "0005", "00005", "000005", "0000005", "99",
                                             "123456789", "1234567890123", "10", "0"})
                    stored.append(QStringLiteral("%1%2.%3").arg(sign, integer, fraction));
        // Several of these carry 15 to 17 significant digits, the region where a decimal may or
        // may not survive the trip through a double unchanged.
        stored << "0.1"
               << "0.3"
               << "2.675"
               << "1.005"
               << "9007199254740.993"
               << "123456789012345.6"
               << "99999999999999.9"
               << "1.7976931348623157";
        for (const QString &value : stored) {
            const std::string bytes = value.toStdString();
            const std::optional<double> number = xlsx_text::numberValue(bytes);
            // QVERIFY leaves the function on failure, so the dereferences below are reached with a
            // value present.
            QVERIFY(number);
            std::string expected = numbers::realText(*number);
            // Whole values are integers by their stored digits.
            if (*number == std::trunc(*number) && !value.contains(u'e'))
                continue;
            // Values whose double is whole were skipped above. That covers "19.0", and also
            // "1234567890123.00005": doubles of that size lie about 0.00024 apart, so its fraction
            // is rounded away.
            QCOMPARE(text(xlsx_text::numberText(bytes)), QString::fromStdString(expected));
        }
    }

    // Serials count days, with the time as a fraction. From 61 up they count from 1899-12-30,
    // while 1 to 59 count from a day later, because serial 60 stands for a 29 February 1900 that
    // did not exist.
    void dateTimeText_data() {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first day") << 1.0 << false << "1900-01-01T00:00:00.000Z";
        QTest::newRow("before the day that never was")
            << 59.0 << false << "1900-02-28T00:00:00.000Z";
        QTest::newRow("after it") << 61.0 << false << "1900-03-01T00:00:00.000Z";
        QTest::newRow("a date") << 45366.0 << false << "2024-03-15T00:00:00.000Z";
        QTest::newRow("with a time") << 45366.75 << false << "2024-03-15T18:00:00.000Z";
        // One second is no exact binary fraction of a day, so cutting off instead of rounding
        // could show 00:00:00.999.
        QTest::newRow("a second, not a hair less")
            << 45366.0 + 1.0 / 86400 << false << "2024-03-15T00:00:01.000Z";
        // The serial is 0.864 ms short of midnight, which rounds to .999 and must not spill into
        // the next day.
        QTest::newRow("rounded to the millisecond")
            << 45366.99999999 << false << "2024-03-15T23:59:59.999Z";
        QTest::newRow("1904 system") << 0.5 << true << "1904-01-01T12:00:00.000Z";
        // The same day as serial 45366 in the other system: the two counts lie 1462 days apart.
        QTest::newRow("1904 date") << 43904.0 << true << "2024-03-15T00:00:00.000Z";
        QTest::newRow("last day") << 2958465.0 << false << "9999-12-31T00:00:00.000Z";
        QTest::newRow("after the last day") << 2958466.0 << false << "<none>";
        // Before 1900 the serials count back from the 30th of December 1899, as the programs
        // that store such dates have them; the first days of 1900 keep the count above.
        QTest::newRow("zero") << 0.0 << false << "1899-12-31T00:00:00.000Z";
        QTest::newRow("the day that never was") << 60.0 << false << "1900-02-28T00:00:00.000Z";
        // Whole serials step from 1899-12-31 at 0 to 1899-12-29 at -1, since the two ranges count
        // from different days. The 1904 count has no such gap, as its -1 row below shows.
        QTest::newRow("the day before the epoch") << -1.0 << false << "1899-12-29T00:00:00.000Z";
        QTest::newRow("before 1900") << -18109.0 << false << "1850-06-01T00:00:00.000Z";
        // The time runs forward from the day below: -18108.75 is day -18109 plus 0.25, hence 06:00
        // and not 18:00.
        QTest::newRow("before 1900 with a time")
            << -18108.75 << false << "1850-06-01T06:00:00.000Z";
        QTest::newRow("1904 system, the day before") << -1.0 << true << "1903-12-31T00:00:00.000Z";
        QTest::newRow("first day of the year 1")
            << -693593.0 << false << "0001-01-01T00:00:00.000Z";
        QTest::newRow("before the year 1") << -693594.0 << false << "<none>";
        QTest::newRow("no number") << std::nan("") << false << "<none>";
    }

    void dateTimeText() {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(QString, expected);
        QCOMPARE(text(xlsx_text::dateTimeText(serial, date1904)), expected);
    }

    void timeText_data() {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("elapsed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("noon") << 0.5 << false << "12:00:00";
        QTest::newRow("time of a date") << 45366.3125 << false << "07:30:00";
        QTest::newRow("a second before midnight") << 86399.0 / 86400 << false << "23:59:59";
        // About nine microseconds before midnight round up to a full day, which has to wrap to
        // 00:00:00 instead of showing 24:00:00. With elapsed set nothing wraps: 1.25 days are 30
        // hours in the next row.
        QTest::newRow("rounds to midnight") << 0.9999999999 << false << "00:00:00";
        QTest::newRow("elapsed hours pass 24") << 1.25 << true << "30:00:00";
        QTest::newRow("negative") << -0.5 << false << "<none>";
    }

    void timeText() {
        QFETCH(double, serial);
        QFETCH(bool, elapsed);
        QFETCH(QString, expected);
        QCOMPARE(text(xlsx_text::timeText(serial, elapsed)), expected);
    }

    void storedDateText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date and time") << "2024-03-15T08:30:00"
                                       << "2024-03-15T08:30:00.000Z";
        // An offset is converted to UTC: 08:30 at three hours behind is 11:30. A stored date
        // without an offset keeps its clock time and just gains the Z.
        QTest::newRow("with an offset") << "2024-03-15T08:30:00-03:00"
                                        << "2024-03-15T11:30:00.000Z";
        QTest::newRow("date") << "2024-03-15"
                              << "2024-03-15T00:00:00.000Z";
        QTest::newRow("time") << "08:30:15"
                              << "08:30:15";
        QTest::newRow("no date") << "15/03/2024"
                                 << "<none>";
    }

    void storedDateText() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QCOMPARE(text(xlsx_text::storedDateText(stored.toStdString())), expected);
    }

    // The letter m means month or minutes depending on its neighbours, and letters count only
    // outside quotes, escapes and brackets that hold a colour, locale or currency. Brackets around
    // h or m mean elapsed time instead.
    void styleOfCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<XlsxNumberStyle>("expected");
        QTest::newRow("day month year") << "dd/mm/yyyy" << XlsxNumberStyle::DateTime;
        QTest::newRow("date and time") << "m/d/yy h:mm" << XlsxNumberStyle::DateTime;
        QTest::newRow("month alone") << "mmm" << XlsxNumberStyle::DateTime;
        QTest::newRow("locale in brackets") << "[$-416]d\\-mmm\\-yy;@" << XlsxNumberStyle::DateTime;
        QTest::newRow("time with am/pm") << "h:mm AM/PM" << XlsxNumberStyle::Time;
        QTest::newRow("minutes beside seconds") << "mm:ss" << XlsxNumberStyle::Time;
        QTest::newRow("elapsed hours") << "[h]:mm:ss" << XlsxNumberStyle::Duration;
        QTest::newRow("elapsed minutes") << "[mm]:ss" << XlsxNumberStyle::Duration;
        QTest::newRow("general") << "General" << XlsxNumberStyle::Plain;
        QTest::newRow("decimals") << "#,##0.00" << XlsxNumberStyle::Plain;
        QTest::newRow("quoted words") << "0 \"dias\"" << XlsxNumberStyle::Plain;
        QTest::newRow("escaped letter") << "0\\h" << XlsxNumberStyle::Plain;
        QTest::newRow("colour") << "[Red]0.00" << XlsxNumberStyle::Plain;
        QTest::newRow("currency") << "[$R$-416] #,##0.00" << XlsxNumberStyle::Plain;
        // An underscore reserves the width of the character after it, so this s is padding and not
        // seconds.
        QTest::newRow("padding") << "0_s;(0)" << XlsxNumberStyle::Plain;
        QTest::newRow("only the first section") << "0.00;[Red]dd" << XlsxNumberStyle::Plain;
        QTest::newRow("text") << "@" << XlsxNumberStyle::Plain;
    }

    void styleOfCode() {
        QFETCH(QString, code);
        QFETCH(XlsxNumberStyle, expected);
        QCOMPARE(xlsx_formats::styleOfCode(code.toStdString()), expected);
    }

    // These ids stand for formats without a code in the file, so the number alone has to decide.
    // The rows sit at the changes of style: 17 to 18, 21 to 22, and 45 to 47, where 46 alone is
    // elapsed.
    void builtInStyle_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<XlsxNumberStyle>("expected");
        QTest::newRow("general") << 0 << XlsxNumberStyle::Plain;
        QTest::newRow("percent") << 10 << XlsxNumberStyle::Plain;
        QTest::newRow("short date") << 14 << XlsxNumberStyle::DateTime;
        QTest::newRow("month and year") << 17 << XlsxNumberStyle::DateTime;
        QTest::newRow("time am/pm") << 18 << XlsxNumberStyle::Time;
        QTest::newRow("time") << 21 << XlsxNumberStyle::Time;
        QTest::newRow("date and time") << 22 << XlsxNumberStyle::DateTime;
        QTest::newRow("minutes and seconds") << 45 << XlsxNumberStyle::Time;
        QTest::newRow("elapsed") << 46 << XlsxNumberStyle::Duration;
        QTest::newRow("tenths of seconds") << 47 << XlsxNumberStyle::Time;
        QTest::newRow("text") << 49 << XlsxNumberStyle::Plain;
    }

    void builtInStyle() {
        QFETCH(int, id);
        QFETCH(XlsxNumberStyle, expected);
        QCOMPARE(xlsx_formats::builtInStyle(id), expected);
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(XlsxCellTextTest)
#include "XlsxCellTextTest.moc"
