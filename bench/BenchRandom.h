#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Deterministic pseudo-random source (splitmix64): the same seed gives the same database on
// every machine, so figures from different runs compare.
class BenchRandom {
public:
    explicit BenchRandom(std::uint64_t seed)
        : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [low, high].
    std::int64_t range(std::int64_t low, std::int64_t high) {
        return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
    }

    // True with the given probability in percent (fractions allowed).
    bool percent(double chance) { return static_cast<double>(next() % 1000000) < chance * 10000.0; }

    double real(double low, double high) {
        return low + (high - low) * (static_cast<double>(next() >> 11) / 9007199254740992.0);
    }

    template <typename T, std::size_t N> const T &pick(const T (&items)[N]) {
        return items[next() % N];
    }

    std::string digits(int count) {
        std::string out(static_cast<std::size_t>(count), '0');
        for (auto &c : out)
            c = static_cast<char>('0' + next() % 10);
        return out;
    }

    void fillBytes(std::string &out, std::size_t size) {
        out.resize(size);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            const std::uint64_t v = next();
            for (int b = 0; b < 8; ++b)
                out[i + static_cast<std::size_t>(b)] = static_cast<char>(v >> (8 * b));
        }
        for (; i < size; ++i)
            out[i] = static_cast<char>(next());
    }

private:
    std::uint64_t state_;
};
