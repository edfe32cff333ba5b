#pragma once

#include <string>
#include <string_view>

namespace quillfern::server {

// Argon2id through libsodium, in its self-describing text form (algorithm, limits and salt
// travel with the hash, so stronger limits later still verify the old hashes).
class PasswordHasher {
  public:
    PasswordHasher();
    std::string hash(std::string_view password) const;
    bool verify(const std::string& storedHash, std::string_view password) const;
    // Spends the time of one verification without an account, so that an unknown user name
    // answers as slowly as a wrong password.
    void verifyNothing(std::string_view password) const;

  private:
    std::string _decoyHash;
};

}  // namespace quillfern::server
