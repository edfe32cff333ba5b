#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quillfern {

// A stored text read as an integer: optional sign, decimal digits or "0x" and hexadecimal
// digits, white space around ignored; 0 when absent, malformed or beyond 64 bits.
std::int64_t syncNumber(const std::string* text);

// A JSON integer that fits 64 bits; anything else (absent, fractions, texts, numbers beyond the
// range) is none.
std::optional<std::int64_t> jsonInt64(const nlohmann::ordered_json* value);

}  // namespace quillfern
