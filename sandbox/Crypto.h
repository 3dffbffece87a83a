#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sandbox {

// Lower-case hex of `bytes` bytes from OpenSSL's random generator.
std::string randomHex(std::size_t bytes);

// Lower-case hex of the SHA-256 of data.
std::string sha256Hex(std::string_view data);

// Whether a and b hold the same bytes, in a time that depends on their sizes only.
bool sameBytes(std::string_view a, std::string_view b);

struct PasswordHash {
    std::string saltHex;
    std::string hashHex;
    int iterations = 0;
};

// PBKDF2-HMAC-SHA256 with a fresh random salt. The count is modest because every test starts a
// server and logs in; the stored iteration count lets it grow without breaking old databases.
PasswordHash hashPassword(std::string_view password, int iterations = 20000);
bool verifyPassword(std::string_view password, const PasswordHash &stored);

} // namespace sandbox
