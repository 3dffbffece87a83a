#include "spreadsheet_import/xlsx/XlsxNumberFormat.h"

namespace xlsx_formats {

XlsxNumberStyle builtInStyle(int formatId) {
    if ((formatId >= 14 && formatId <= 17) || formatId == 22)
        return XlsxNumberStyle::DateTime;
    if ((formatId >= 18 && formatId <= 21) || formatId == 45 || formatId == 47)
        return XlsxNumberStyle::Time;
    if (formatId == 46)
        return XlsxNumberStyle::Duration;
    return XlsxNumberStyle::Plain;
}

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != prefix[i])
            return false;
    return true;
}

// "[h]", "[mm]", "[ss]": elapsed time. Anything else in brackets is a colour, a condition or a
// currency and locale.
bool isElapsedBracket(std::string_view inside) {
    if (inside.empty())
        return false;
    const char first = lower(inside.front());
    if (first != 'h' && first != 'm' && first != 's')
        return false;
    for (char c : inside)
        if (lower(c) != first)
            return false;
    return true;
}

} // namespace

XlsxNumberStyle styleOfCode(std::string_view code) {
    bool date = false, month = false, time = false, elapsed = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = lower(code[i]);
        switch (c) {
        case ';': // later sections are for negative numbers, zero and text
            i = code.size();
            break;
        case '"': {
            const std::size_t close = code.find('"', i + 1);
            i = close == std::string_view::npos ? code.size() : close;
            break;
        }
        case '\\':
        case '_':
        case '*': // the next character is shown, padded or repeated as it is
            ++i;
            break;
        case '[': {
            const std::size_t close = code.find(']', i + 1);
            const std::size_t end = close == std::string_view::npos ? code.size() : close;
            if (isElapsedBracket(code.substr(i + 1, end - i - 1)))
                elapsed = true;
            i = end;
            break;
        }
        case 'y':
        case 'd':
            date = true;
            break;
        case 'm':
            month = true;
            break;
        case 'h':
        case 's':
            time = true;
            break;
        case 'a':
            if (startsWithNoCase(code.substr(i), "am/pm") ||
                startsWithNoCase(code.substr(i), "a/p"))
                time = true;
            break;
        default:
            break;
        }
    }
    if (elapsed)
        return XlsxNumberStyle::Duration;
    // "m" is the month beside a day or a year, or alone; the minute beside hours or seconds.
    if (date || (month && !time))
        return XlsxNumberStyle::DateTime;
    if (time)
        return XlsxNumberStyle::Time;
    return XlsxNumberStyle::Plain;
}

} // namespace xlsx_formats
