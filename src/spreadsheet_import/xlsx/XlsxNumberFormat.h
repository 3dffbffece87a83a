#pragma once

#include <cstdint>
#include <string_view>

// What a number format means for a number cell's text form.
enum class XlsxNumberStyle : std::uint8_t {
    Plain,    // the number by its stored digits
    DateTime, // a date, or a date with a time of day
    Time,     // a time of day
    Duration, // elapsed time ("[h]:mm:ss"): hours may pass 24
};

namespace xlsx_formats {

// The style of a built-in format id (those a workbook uses without writing their code).
XlsxNumberStyle builtInStyle(int formatId);
// The style of a format code. Only the first section counts (the one for positive numbers);
// quoted text, escaped characters and bracketed colours, conditions and currencies are no
// date or time parts.
XlsxNumberStyle styleOfCode(std::string_view code);

} // namespace xlsx_formats
