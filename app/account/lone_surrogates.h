#pragma once

#include <string>
#include <string_view>

namespace quillfern {

// JSON text lets a string hold a "\uD83D" escape without its other half (a peer that cuts a
// title at a UTF-16 unit count makes them), but such a string has no UTF-8 form, so a strict
// reader refuses the whole document. This rewrites every escape of an unpaired surrogate as
// "\uFFFD", the replacement character, and leaves everything else byte for byte as it was.
std::string replaceLoneSurrogateEscapes(std::string_view json);

}  // namespace quillfern
