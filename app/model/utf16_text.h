#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillfern {

// The browser's text is UTF-8, but where it counts characters or tests them one by one (length
// limits, title cuts, file-name rules) it counts UTF-16 code units, as its text type was first
// defined: a character beyond U+FFFF counts as two. Bytes that are not valid UTF-8 count as one
// U+FFFD each.

std::u16string toUtf16(std::string_view utf8);

std::size_t utf16Length(std::string_view utf8);

// The longest start of `utf8` that is at most `maxUnits` UTF-16 code units long. Never cuts a
// character in two; invalid bytes come out as U+FFFD, so the result is always valid UTF-8.
std::string utf16Prefix(std::string_view utf8, std::size_t maxUnits);

}  // namespace quillfern
