#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gemwood::server {

// Digests and random bytes from OpenSSL's libcrypto, and the hexadecimal text the service
// stores and reads them as.

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 of `data`.
Digest sha256(std::string_view data);

// HMAC-SHA-256 of `data` under `key`.
Digest hmacSha256(std::string_view key, std::string_view data);

// `count` bytes from the operating system's generator; throws std::runtime_error if it has
// none to give (nothing is ever made up in their place).
std::string randomBytes(std::size_t count);

// Lower-case hexadecimal, two digits a byte.
std::string toHex(std::string_view bytes);
std::string toHex(const Digest& digest);

// The bytes of lower-case hexadecimal text, or nothing for anything else (upper case too, so
// that one key has one spelling).
std::optional<std::string> fromHex(std::string_view hex);

}  // namespace gemwood::server
