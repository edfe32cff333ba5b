/*
 * Thin libsodium wrappers for random tokens, URL-safe Base64 without padding, SHA-256 in hex and
 * constant-time comparison.
 */
#include "support/secrets.h"

#include <sodium.h>

#include <stdexcept>

namespace quillfern::server {

void initialiseCrypto() {
    // sodium_init returns 1 when already initialised, so calling this repeatedly is fine. Only a
    // negative result is a failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

std::string randomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

std::string base64Url(std::string_view bytes) {
    // The length includes the terminating NUL.
    const std::size_t length =
        sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    std::string text(length, '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // For example, 32 bytes give 44 including the NUL, so 43 characters are kept.
    text.resize(length - 1);  // the terminating NUL
    return text;
}

std::string randomToken(std::string_view prefix) {
    // 32 random bytes become 43 characters, after any prefix.
    return std::string(prefix) + base64Url(randomBytes(32));
}

std::string sha256Hex(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    // 32 digest bytes become 64 lowercase hex characters plus the NUL.
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool equalInConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;  // lengths are not secret: codes and tokens have fixed lengths
    }
    // Two empty strings are equal without calling sodium_memcmp.
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quillfern::server
