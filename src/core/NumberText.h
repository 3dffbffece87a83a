#pragma once

#include <string>

namespace numbers {

// A real in its shortest round-trip form with a fractional part ("1.0", "12.5", "1e+21"),
// "NaN", "Inf" and "-Inf" for the values JSON cannot carry. Legacy database columns and
// workbook cells are read as text by this one rule.
std::string realText(double value);

} // namespace numbers
