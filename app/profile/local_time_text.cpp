/*
 * Splits epoch milliseconds into seconds and a millisecond part, converts the seconds with
 * localtime_r, and formats both parts.
 */
#include "profile/local_time_text.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace quillfern {

std::string localTimeText(std::int64_t millisecondsSinceEpoch) {
    // Rounded towards minus infinity, so that a time before 1970 keeps a positive millisecond.
    std::int64_t seconds = millisecondsSinceEpoch / 1000;
    // For -1 ms, the division gives 0 s and -1 ms, and the fix below makes that -1 s and 999 ms:
    // one millisecond before the epoch.
    std::int64_t milliseconds = millisecondsSinceEpoch % 1000;
    if (milliseconds < 0) {
        milliseconds += 1000;
        --seconds;
    }
    auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(milliseconds));
    return text.data();
}

}  // namespace quillfern
