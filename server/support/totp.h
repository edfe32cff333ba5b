#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillfern::server {

// Time-based one-time passwords (RFC 6238 over RFC 4226): HMAC-SHA1, 30-second steps, six
// digits, what every authenticator app reads from an otpauth:// address.
class Totp {
  public:
    static constexpr std::int64_t stepMs = 30'000;

    static std::string newSecret();  // 160 random bits in base32, no padding
    static std::int64_t stepAt(std::int64_t nowMs) { return nowMs / stepMs; }
    // The code of one step, or none for a secret that is not base32.
    static std::optional<std::string> code(std::string_view base32Secret, std::int64_t step);
    // The step whose code `candidate` is, looking one step either side of now for clock drift.
    static std::optional<std::int64_t> matchingStep(std::string_view base32Secret,
                                                    std::string_view candidate, std::int64_t nowMs);
    static std::string address(std::string_view issuer, std::string_view account,
                               std::string_view base32Secret);
};

}  // namespace quillfern::server
