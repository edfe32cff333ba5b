/*
 * Hashes and verifies passwords with Argon2id via libsodium. A decoy hash made at construction
 * lets an unknown user cost as much time as a wrong password.
 */
#include "support/password_hasher.h"

#include <sodium.h>

#include <stdexcept>

#include "support/secrets.h"

namespace quillfern::server {

PasswordHasher::Cost PasswordHasher::Cost::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHasher::Cost PasswordHasher::Cost::minimal() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

PasswordHasher::PasswordHasher(Cost cost) : _cost(cost) {
    // libsodium must be initialised before the hashing call below.
    initialiseCrypto();
    // Costs one full hash when the object is built. The decoy uses the same limits as new hashes,
    // so verifying against it takes about as long.
    _decoyHash = hash(randomToken());
}

std::string PasswordHasher::hash(std::string_view password) const {
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(text, password.data(), password.size(), _cost.operations,
                              _cost.memoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("out of memory while hashing a password");
    }
    // text holds a NUL-terminated string written by libsodium.
    return text;
}

bool PasswordHasher::verify(const std::string& storedHash, std::string_view password) const {
    // Returns false on a wrong password and also on a stored string libsodium cannot parse.
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verifyNothing(std::string_view password) const {
    (void)verify(_decoyHash, password);
}

}  // namespace quillfern::server
