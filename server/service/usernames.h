#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillfern::server {

// User names are compared without case and surrounding blanks: "Alice " signs in as "alice".
std::string canonicalUsername(std::string_view typed);
// A new name: 3 to 32 of a-z, 0-9, ".", "_", "-", beginning with a letter or digit (ASCII only,
// so that no two names look alike). Gives the canonical form or none.
std::optional<std::string> newUsername(std::string_view typed);
// The address as the profile shows it: "a***@example.com".
std::string maskedEmail(std::string_view email);

}  // namespace quillfern::server
