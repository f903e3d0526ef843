/*
 * Wraps libcrypto's hashing, keyed hashing and random generator, and converts bytes to and from
 * hexadecimal. A libcrypto failure becomes an exception, so no caller goes on with a partly filled
 * result; malformed hexadecimal is an ordinary outcome and gives an empty optional.
 */
#include "server/crypto.hpp"

#include "engine/script.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace gemwood::server {

Digest sha256(std::string_view data) {
    Digest out{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1 || length != out.size())
        throw std::runtime_error("SHA-256 failed");
    return out;
}

Digest hmacSha256(std::string_view key, std::string_view data) {
    Digest out{};
    unsigned int length = 0;
    // HMAC takes the key's length as an int, so the size is checked before the cast could change
    // it. The order of the conditions matters: length is only set once HMAC has run.
    if (key.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), out.data(), &length) ||
        length != out.size())
        throw std::runtime_error("HMAC-SHA-256 failed");
    return out;
}

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    // RAND_bytes also counts in int. On failure the zero-filled string is never returned.
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("the system has no random bytes to give");
    return out;
}

namespace {
constexpr std::string_view kHexDigits = "0123456789abcdef";

int hexValue(char c) {
    // The position in the digit string is the digit's value: 'a' is at 10. Upper-case letters are
    // not found and give -1.
    const auto at = kHexDigits.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}
}  // namespace

std::string toHex(std::string_view bytes) { return engine::toHex(bytes); }

std::string toHex(const Digest& digest) {
    return toHex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::optional<std::string> fromHex(std::string_view hex) {
    // An odd length leaves half a byte over and is refused; empty text passes and gives an empty
    // string, not nullopt.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit is the high half: "1f" gives 1 * 16 + 15 = 31.
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

}  // namespace gemwood::server
