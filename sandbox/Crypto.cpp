#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace sandbox {
namespace {

constexpr std::size_t hashBytes = 32;
// Applies to new hashes; verification takes the salt length from the stored text.
constexpr std::size_t saltBytes = 16;

// Writes the high nibble first, so the byte 0xAF becomes "af".
std::string toHex(const unsigned char *data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0f];
    }
    return out;
}

// Accepts the lower-case digits toHex writes and throws on others, upper case included. An odd
// last digit is dropped by the division.
std::vector<unsigned char> fromHex(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        throw std::runtime_error("invalid hex in stored password");
    };
    std::vector<unsigned char> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    return out;
}

std::vector<unsigned char> pbkdf2(std::string_view password, const std::vector<unsigned char> &salt,
                                  int iterations) {
    std::vector<unsigned char> out(hashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

} // namespace

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1)
        throw std::runtime_error("random generator failed");
    return toHex(buffer.data(), buffer.size());
}

std::string sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return toHex(digest, length);
}

bool sameBytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

PasswordHash hashPassword(std::string_view password, int iterations) {
    const auto saltHex = randomHex(saltBytes);
    const auto hash = pbkdf2(password, fromHex(saltHex), iterations);
    return {saltHex, toHex(hash.data(), hash.size()), iterations};
}

bool verifyPassword(std::string_view password, const PasswordHash &stored) {
    // The length test also guards the comparison below, which reads hashBytes bytes from both
    // buffers.
    if (stored.iterations <= 0 || stored.hashHex.size() != hashBytes * 2)
        return false;
    const auto expected = fromHex(stored.hashHex);
    const auto actual = pbkdf2(password, fromHex(stored.saltHex), stored.iterations);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, unlike memcmp.
    return CRYPTO_memcmp(expected.data(), actual.data(), hashBytes) == 0;
}

} // namespace sandbox
