#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text forms of stored cell values. Numbers are never formatted with a locale.
namespace xlsx_text {

// A number by its stored digits: "5.00" gives "5" and "7891234567895" stays as it is (digits
// with only zeros after the point are an integer, whatever its size); anything else is the
// shortest text that reads back to the same double, with ".0" on whole values ("19.9",
// "1E5" gives "100000.0", "1e-7", "1e+21"). None when the stored text is no number.
std::optional<std::string> numberText(std::string_view stored);
// The stored text read as a double; none when it is no number.
std::optional<double> numberValue(std::string_view stored);
// A serial date (days since the workbook's epoch, the fraction the time of day) as ISO 8601
// in UTC: "2024-03-15T08:30:00.000Z". The 1900 system counts the 29th of February 1900 that
// never was, as spreadsheets do; a negative serial counts back from the epoch in the Gregorian
// calendar (-18109 is 1850-06-01). None before the year 1 or after the year 9999.
std::optional<std::string> dateTimeText(double serial, bool date1904);
// Hours, minutes and seconds, two digits each: "08:30:00". A time of day takes the fraction of
// the serial only; elapsed time counts whole days into the hours. None when negative.
std::optional<std::string> timeText(double serial, bool elapsed);
// A date cell stored as ISO 8601 text (the strict flavour of the format) in the same forms as
// the serial dates and times; none when it is no such text.
std::optional<std::string> storedDateText(std::string_view stored);

} // namespace xlsx_text
