#include "LoginThrottle.h"

#include <algorithm>
#include <cctype>

namespace sandbox {
namespace {

constexpr int addressFactor = 4;

std::string loginKey(const std::string &identifier) {
    std::string key = "login:";
    for (const char c : identifier)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string addressKey(const std::string &address) {
    return "address:" + address;
}

} // namespace

LoginThrottle::LoginThrottle(Settings settings)
    : settings_(settings) {}

bool LoginThrottle::waiting(const std::string &key, Clock::time_point now) const {
    const auto it = entries_.find(key);
    return it != entries_.end() && it->second.until > now;
}

bool LoginThrottle::holdsBack(const std::string &identifier, const std::string &address) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    return waiting(loginKey(identifier), now) || waiting(addressKey(address), now);
}

void LoginThrottle::count(const std::string &key, int freeFailures, Clock::time_point now) {
    if (entries_.size() >= settings_.maxEntries && !entries_.contains(key)) {
        std::erase_if(entries_, [now](const auto &entry) { return entry.second.until <= now; });
        if (entries_.size() >= settings_.maxEntries)
            return; // every entry holds someone back: this one is not counted
    }
    auto &entry = entries_[key];
    const int beyond = ++entry.failures - freeFailures;
    if (beyond <= 0)
        return;
    auto pause = settings_.delay;
    for (int i = 1; i < beyond && pause < settings_.maxDelay; ++i)
        pause *= 2;
    entry.until = now + std::min(pause, settings_.maxDelay);
}

void LoginThrottle::failed(const std::string &identifier, const std::string &address) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    count(loginKey(identifier), settings_.freeFailures, now);
    count(addressKey(address), settings_.freeFailures * addressFactor, now);
}

void LoginThrottle::succeeded(const std::string &identifier) {
    std::lock_guard lock(mutex_);
    entries_.erase(loginKey(identifier));
}

} // namespace sandbox
