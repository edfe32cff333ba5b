#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillfern::server {

// Random secrets and their stored form. Tokens, challenge ids, tickets and cookies are 256
// random bits; the store keeps only their SHA-256, so a copy of the database signs nobody in.
std::string randomToken(std::string_view prefix = {});
std::string randomBytes(std::size_t count);
std::string sha256Hex(std::string_view text);
// Compares without an early exit, so the time taken tells nothing about where they differ.
bool equalInConstantTime(std::string_view a, std::string_view b);
std::string base64Url(std::string_view bytes);

// Makes sure libsodium is initialised; throws when it cannot be.
void initialiseCrypto();

}  // namespace quillfern::server
