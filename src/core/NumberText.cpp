/*
 * Turns a double into text by taking the shortest round-trip digits from to_chars and placing the
 * decimal point itself. Special values and zeros return early, so the digit code sees only finite,
 * nonzero numbers.
 */
#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace numbers {

std::string realText(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Inf" : "Inf";
    // Negative zero also equals 0, so only signbit tells them apart.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, written.ptr - buffer);
    std::string out;
    if (scientific.front() == '-') {
        out += '-';
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.')
            digits += c;
    std::string_view exponentText = scientific.substr(e + 1);
    // from_chars does not accept a leading plus and would leave the exponent at 0.
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // digits before the decimal point
    if (k <= n && n <= 21) {
        // 1500 has digits "15" and n = 4, so two zeros follow: "1500.0".
        out += digits;
        out.append(n - k, '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, n);
        out += '.';
        out.append(digits, n);
    } else if (-6 < n && n <= 0) {
        out += "0.";
        // 0.00125 has n = -2, giving "0.00125"; 1e-7 has n = -6 and takes the exponent form.
        out.append(-n, '0');
        out += digits;
    } else {
        out += digits.front();
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += n - 1 >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

} // namespace numbers
