#pragma once

#include "core/NumberText.h"
#include "pos_import/SqlRow.h"
#include "pos_import/SqlValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How values of the legacy point-of-sale database are read, whatever type a column
// happens to hold. Every record of that database goes through these rules.
namespace legacy {

// NULL gives ""; integers as digits; reals in their shortest round-trip form with a
// fractional part ("1.0", "12.5"); text (and blob bytes) as UTF-8 with each malformed
// sequence replaced by U+FFFD. Trimmed of Unicode white space and U+FEFF.
std::string text(const SqlValue &value);
// Numbers as they are; otherwise the text with "," read as "." in plain decimal notation.
// Anything else (also NaN and infinities, which JSON cannot carry) gives 0.
double decimal(const SqlValue &value);
// NULL is 0; a number truncated to a whole one, set only when that is 1. A text or blob
// fails the read: the column must hold numbers.
bool flag(const SqlValue &value, std::string_view column);
inline bool flag(const SqlRow &row, std::string_view column) {
    return flag(row[column], column);
}
// A whole number code: numbers truncated, -1 for NULL; a text or blob fails the read.
std::int64_t wholeCode(const SqlValue &value, std::string_view column);
// Blob bytes decoded as UTF-8 (malformed sequences replaced by U+FFFD), trimmed; other
// values by the text rule.
std::string blobText(const SqlValue &value);
// The scale label code of a product row: the code when the scale flag is 1, else "".
std::string scaleCode(const SqlRow &row);
// Pieces of a "|"-joined barcode text, trimmed, empty ones dropped; order and duplicates
// kept. appendBarcodes adds them to an existing list.
std::vector<std::string> splitBarcodes(std::string_view joined);
void appendBarcodes(std::vector<std::string> &barcodes, std::string_view joined);

// Building blocks of the rules above.
using numbers::realText;
std::string validUtf8(std::string_view bytes);
std::string_view trimmed(std::string_view utf8);

} // namespace legacy
