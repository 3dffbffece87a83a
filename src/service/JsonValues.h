#pragma once

#include "service/Json.h"

#include <QString>
#include <cstdint>
#include <string_view>

// Readings of received JSON values shared by every feature.

// The value's text form: texts as they are, integers as digits, decimals in their shortest
// round-trip form with a fractional part ("1.0", "12.5"), booleans as "true"/"false";
// null gives the empty text. Objects and arrays give their JSON text.
QString jsonText(const Json &value);
// The member's text form; empty when the key is absent or null (or `object` is no object).
QString jsonTextAt(const Json &object, std::string_view key);

// The text form read as a whole decimal number ("11" and 11 give 11); 0 when absent,
// null or not a whole number (11.5, "abc").
std::int64_t jsonWholeNumber(const Json &value);
std::int64_t jsonWholeNumberAt(const Json &object, std::string_view key);

// True only for the JSON boolean true (the text "true" or the number 1 are not).
bool jsonIsTrue(const Json &value);
bool jsonIsTrueAt(const Json &object, std::string_view key);
