#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillfern {

// The names a download's file goes by on disk, each within the file system's limit for one
// name (255 bytes), which a long name from a web address or a save dialog reaches easily.

inline constexpr std::size_t kMaxFileNameBytes = 255;

// The hidden part file a download of `name` is written into: "." + name + ".part", with "-" and
// `attempt` before ".part" from the second attempt on (1, 2, ...). A name too long for that is
// cut at its end, so the part file still starts with the download's name.
std::string partFileName(std::string_view name, long attempt);

// `name` for n = 0, else n + "-" + name. A result too long is cut at the end of the name's stem,
// so that its extension stays.
std::string numberedFileName(std::string_view name, long n);

}  // namespace quillfern
