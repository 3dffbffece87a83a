#include "spreadsheet_import/xlsx/XlsxCellText.h"

#include "core/NumberText.h"

#include <QDateTime>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace xlsx_text {

namespace {

// Returns a view into the caller's buffer, so nothing is copied and the result lives no longer
// than that buffer.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March here, which puts the leap day last; January and February belong
    // to the year before.
    year -= month <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    // March is month 0 here, and (153 * m + 2) / 5 gives the days before month m: June is 3,
    // giving 461 / 5 = 92, which is 31 + 30 + 31.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, so 1970-01-01 comes out as 0.
    return era * 146097 + std::int64_t(dayOfEra) - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t &year, unsigned &month, unsigned &day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    // The corrections take out the leap days before dividing by 365; without them the last day of
    // a leap cycle would spill into the next year.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = std::int64_t(yearOfEra) + era * 400 + (month <= 2);
}

constexpr std::int64_t kMsPerDay = 86'400'000;

// Takes no negative values. The digits are produced last first and then copied out in reverse,
// padded with zeros up to width: 7 with width 2 gives "07", while a longer value keeps its digits.
void appendDigits(std::string &out, std::int64_t value, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 || count < width);
    while (count > 0)
        out += digits[--count];
}

// Whether a decimal ("19.9", "-0.05") is already the shortest text of its double: at most 15
// significant digits (no two such decimals share a double, so none shorter reads back to it),
// no zero the shortest form would drop, and a size the shortest form writes without an
// exponent. Most stored prices are; they skip the search for the shortest digits.
bool isShortestDecimal(std::string_view text) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t integerStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const std::size_t integerDigits = i - integerStart;
    if (integerDigits == 0 || i == text.size() || text[i] != '.' || i + 1 == text.size() ||
        text.back() == '0')
        return false;
    const bool zeroInteger = integerDigits == 1 && text[integerStart] == '0';
    if (!zeroInteger && text[integerStart] == '0')
        return false;
    const std::size_t fractionStart = ++i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i != text.size())
        return false;
    std::size_t significant = zeroInteger ? 0 : integerDigits;
    std::size_t leadingZeros = 0;
    if (zeroInteger)
        while (text[fractionStart + leadingZeros] == '0')
            ++leadingZeros;
    significant += text.size() - fractionStart - leadingZeros;
    return significant <= 15 && leadingZeros < 5;
}

// "2024-03-15T08:30:00.000Z"; a date cell of a large sheet comes here, so no printf.
std::string isoText(std::int64_t epochDays, std::int64_t msOfDay) {
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(epochDays, year, month, day);
    std::string text;
    text.reserve(24);
    appendDigits(text, year, 4);
    text += '-';
    appendDigits(text, month, 2);
    text += '-';
    appendDigits(text, day, 2);
    text += 'T';
    // For 30'600'000 ms the hour is 8 and the minute is 510 % 60 = 30.
    appendDigits(text, msOfDay / 3'600'000, 2);
    text += ':';
    appendDigits(text, msOfDay / 60'000 % 60, 2);
    text += ':';
    appendDigits(text, msOfDay / 1000 % 60, 2);
    text += '.';
    appendDigits(text, msOfDay % 1000, 3);
    text += 'Z';
    return text;
}

} // namespace

std::optional<std::string> numberText(std::string_view stored) {
    const std::string_view text = trimmed(stored);
    // An integer: sign, digits, and nothing but zeros after a point.
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const std::size_t digitsEnd = i;
    if (digitsEnd > digitsStart) {
        bool integer = i == text.size();
        if (!integer && text[i] == '.') {
            ++i;
            while (i < text.size() && text[i] == '0')
                ++i;
            integer = i == text.size();
        }
        if (integer) {
            std::size_t first = digitsStart;
            while (first + 1 < digitsEnd && text[first] == '0')
                ++first;
            std::string out;
            if (negative && !(digitsEnd - first == 1 && text[first] == '0'))
                out += '-';
            out.append(text.substr(first, digitsEnd - first));
            return out;
        }
    }
    if (isShortestDecimal(text))
        return std::string(text);
    const std::optional<double> value = numberValue(text);
    if (!value)
        return std::nullopt;
    return numbers::realText(*value);
}

std::optional<double> numberValue(std::string_view stored) {
    std::string_view text = trimmed(stored);
    // from_chars would also take "inf" and "nan", which no cell stores as a number.
    for (char c : text)
        if (!isDigit(c) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
            return std::nullopt;
    // from_chars accepts no leading plus, so one is removed here; a second one is refused.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12-3" stops after "12" and gives none. "1e999" is out of
    // range and gives none too.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::string> dateTimeText(double serial, bool date1904) {
    // From the first millisecond of 0001-01-01 to the last of 9999-12-31 in either system.
    if (!(serial > -700000.0) || serial >= 2958466.0)
        return std::nullopt;
    const std::int64_t ms = std::llround(serial * double(kMsPerDay));
    // A negative serial counts back from the epoch, its fraction still the time of day:
    // -0.75 is six in the morning of the day before.
    std::int64_t days = ms / kMsPerDay;
    std::int64_t msOfDay = ms % kMsPerDay;
    if (msOfDay < 0) {
        --days;
        msOfDay += kMsPerDay;
    }
    std::int64_t epoch;
    if (date1904)
        epoch = daysFromCivil(1904, 1, 1);
    else if (days >= 0 && days < 60) // before the 29th of February 1900 that spreadsheets count
        epoch = daysFromCivil(1899, 12, 31);
    else // from March 1900 on, and straight back before 1900 as programs that store such dates
        epoch = daysFromCivil(1899, 12, 30);
    if (epoch + days > daysFromCivil(9999, 12, 31) || epoch + days < daysFromCivil(1, 1, 1))
        return std::nullopt;
    return isoText(epoch + days, msOfDay);
}

std::optional<std::string> timeText(double serial, bool elapsed) {
    if (!(serial >= 0) || serial >= 1e9)
        return std::nullopt;
    // A serial of 1.5 is 129600 seconds: "36:00:00" as elapsed time, "12:00:00" as a time of day.
    // The remainder is taken after rounding, so a time that rounds up to midnight becomes
    // "00:00:00".
    std::int64_t seconds = std::llround(serial * 86400.0);
    if (!elapsed)
        seconds %= 86400;
    std::string text;
    appendDigits(text, seconds / 3600, 2);
    text += ':';
    appendDigits(text, seconds / 60 % 60, 2);
    text += ':';
    appendDigits(text, seconds % 60, 2);
    return text;
}

// Tries a date with time, then a date, then a time alone. The time gives "HH:mm:ss" like timeText,
// without milliseconds.
std::optional<std::string> storedDateText(std::string_view stored) {
    const std::string_view bytes = trimmed(stored);
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (dateTime.isValid()) {
        // Without an offset the text is taken as UTC, as serial dates are.
        if (dateTime.timeSpec() == Qt::LocalTime)
            dateTime.setTimeSpec(Qt::UTC);
        dateTime = dateTime.toUTC();
        const QDate date = dateTime.date();
        if (date.year() < 0 || date.year() > 9999)
            return std::nullopt;
        return isoText(daysFromCivil(date.year(), unsigned(date.month()), unsigned(date.day())),
                       dateTime.time().msecsSinceStartOfDay());
    }
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid() && date.year() >= 0 && date.year() <= 9999)
        return isoText(daysFromCivil(date.year(), unsigned(date.month()), unsigned(date.day())), 0);
    const QTime time = QTime::fromString(text, Qt::ISODateWithMs);
    if (time.isValid())
        return time.toString(QStringLiteral("HH:mm:ss")).toStdString();
    return std::nullopt;
}

} // namespace xlsx_text
