#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The median of per-round figures, and their range: benchmarks that alternate two sides over
// rounds report these, so one disturbed round neither makes nor breaks a goal.
struct RoundSpread {
    double median = 0;
    double low = 0;
    double high = 0;
};

inline RoundSpread roundSpreadOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}
