#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillfern::server {

// Argon2id through libsodium, in its self-describing text form (algorithm, limits and salt
// travel with the hash, so stronger limits later still verify the old hashes).
class PasswordHasher {
  public:
    // The cost of a new hash. Verification always uses the cost written in the stored hash.
    struct Cost {
        unsigned long long operations;
        std::size_t memoryBytes;
        static Cost interactive();  // libsodium's interactive limits: 2 passes over 64 MiB
        static Cost minimal();      // only for tests that sign in many times
    };

    explicit PasswordHasher(Cost cost = Cost::interactive());
    std::string hash(std::string_view password) const;
    bool verify(const std::string& storedHash, std::string_view password) const;
    // Spends the time of one verification without an account, so that an unknown user name
    // answers as slowly as a wrong password.
    void verifyNothing(std::string_view password) const;

  private:
    Cost _cost;
    std::string _decoyHash;
};

}  // namespace quillfern::server
