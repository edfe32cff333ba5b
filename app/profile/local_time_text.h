#pragma once

#include <cstdint>
#include <string>

namespace quillfern {

// Milliseconds since the Unix epoch as local time in the form YYYY-MM-DD HH:MM:SS.mmm, under
// the process's time zone (TZ).
std::string localTimeText(std::int64_t millisecondsSinceEpoch);

}  // namespace quillfern
