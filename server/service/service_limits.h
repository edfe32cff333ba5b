#pragma once

#include <cstdint>

namespace quillfern::server {

// The service's time limits and counts, in one place (README.md explains the choices).
struct ServiceLimits {
    static constexpr std::int64_t minute = 60'000;
    static constexpr std::int64_t day = 24 * 60 * minute;

    static constexpr std::int64_t challengeLifetime = 5 * minute;
    static constexpr int challengeAttempts = 5;
    static constexpr std::int64_t ticketLifetime = minute;
    static constexpr std::int64_t webSessionLifetime = 30 * minute;
    static constexpr std::int64_t sessionIdleLimit = 180 * day;

    static constexpr std::int64_t throttleWindow = 15 * minute;
    static constexpr int failuresPerAccount = 10;
    static constexpr int failuresPerAddress = 50;
    static constexpr int signUpsPerAddress = 5;  // per throttle window
    // Refused sign-ups (a taken or malformed name, passwords that differ) per throttle window:
    // room for typing mistakes, not for trying name after name.
    static constexpr int refusedSignUpsPerAddress = 20;

    static constexpr int maxPushRecords = 50;
    static constexpr int maxPullRecords = 100;
    static constexpr std::size_t maxPullBytes = 60'000;  // clients refuse answers over 65,536

    static constexpr std::size_t maxPasswordBytes = 1024;
    static constexpr std::size_t minPasswordCharacters = 8;
};

}  // namespace quillfern::server
