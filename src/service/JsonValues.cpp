/*
 * Turns received JSON values into text, whole numbers and yes/no answers without throwing on a
 * missing key or an unexpected type. The readers by key first fetch the member through one shared
 * lookup, which gives JSON null for whatever it can't find, and then hand it to the reader for
 * plain values. Whole numbers are parsed from the text form, so the number 11 and the text "11"
 * take the same path.
 */
#include "service/JsonValues.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Returns a reference into `object`, or to a static null that outlives each call, so the result is
// valid only as long as `object` is.
const Json &memberOrNull(const Json &object, std::string_view key) {
    static const Json null;
    if (!object.is_object())
        return null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

// Shortest text that reads back to the same double; always with a fractional part or an
// exponent, so a decimal never looks like an integer ("1.0", "12.5", "1e+25").
QString decimalText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[400];
    const double magnitude = std::fabs(value);
    // Plain digits are kept from 1e-7 up to just below 1e21: 1e20 is written out in full, while
    // 1e25 becomes "1e+25".
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-7 && magnitude < 1e21);
    const auto result =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Whole values come out of to_chars bare: 12.0 gives "12" and leaves here as "12.0".
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

} // namespace

QString jsonText(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return decimalText(value.get<double>());
    case Json::value_t::object:
    case Json::value_t::array:
    case Json::value_t::binary:
        break;
    }
    // Compact JSON; invalid UTF-8 is replaced, where the default handler would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString jsonTextAt(const Json &object, std::string_view key) {
    return jsonText(memberOrNull(object, key));
}

std::int64_t jsonWholeNumber(const Json &value) {
    // A plain decimal integer with an optional sign; anything else (blanks, "11.5") is 0.
    const std::string text = jsonText(value).toStdString();
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // One sign is already gone, so "+-5" fails here.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, 10);
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    constexpr auto maximum = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // The negative range reaches one further: -9223372036854775808 passes, +9223372036854775808
    // gives 0.
    if (magnitude > maximum + (negative ? 1 : 0))
        return 0;
    // Negated while unsigned, since the smallest value has no positive signed counterpart.
    return negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
}

std::int64_t jsonWholeNumberAt(const Json &object, std::string_view key) {
    return jsonWholeNumber(memberOrNull(object, key));
}

bool jsonIsTrue(const Json &value) {
    return value.is_boolean() && value.get<bool>();
}

bool jsonIsTrueAt(const Json &object, std::string_view key) {
    return jsonIsTrue(memberOrNull(object, key));
}
