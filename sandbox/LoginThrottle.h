#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace sandbox {

// Slows down guessing passwords: after `freeFailures` failed logins in a row for one login (or
// four times as many from one address), that login (or address) is refused for `delay`,
// doubled at every further failure up to `maxDelay`. A success clears its login's count. The
// table is bounded: when full, entries that are not holding anyone back are dropped.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    struct Settings {
        int freeFailures = 10;
        std::chrono::milliseconds delay{1000};
        std::chrono::milliseconds maxDelay{60000};
        std::size_t maxEntries = 10000;
    };

    explicit LoginThrottle(Settings settings);

    // Whether a login with `identifier` from `address` must wait now.
    bool holdsBack(const std::string &identifier, const std::string &address);
    void failed(const std::string &identifier, const std::string &address);
    void succeeded(const std::string &identifier);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point until{};
    };
    bool waiting(const std::string &key, Clock::time_point now) const;
    void count(const std::string &key, int freeFailures, Clock::time_point now);

    Settings settings_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace sandbox
