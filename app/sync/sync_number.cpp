/*
 * Parses stored texts and JSON values into signed 64-bit integers for sync. Bad input never raises
 * an error: malformed or out-of-range input falls back to a fixed result, 0 for syncNumber and
 * none for jsonInt64.
 */
#include "sync/sync_number.h"

#include <limits>
#include <string_view>

namespace quillfern {
namespace {

constexpr std::string_view spaces = " \t\n\v\f\r";

// Returns the digit's value, or -1 when `c` is not a digit in `base`; a letter a-f in base 10 gets
// 10 to 15, which then fails the value < base test.
int digitValue(char c, int base) {
    int value = base;  // not a digit
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

}  // namespace

std::int64_t syncNumber(const std::string* text) {
    if (text == nullptr) {
        return 0;
    }
    std::string_view digits = *text;
    const auto start = digits.find_first_not_of(spaces);
    if (start == std::string_view::npos) {
        return 0;
    }
    // Also cuts trailing white space; find_last_not_of cannot give npos here, because a non-space
    // exists at `start`.
    digits = digits.substr(start, digits.find_last_not_of(spaces) - start + 1);
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // Only a lower-case "0x" after the sign switches to hexadecimal: "0X1" stays in base 10, and
    // its X fails digitValue, giving 0.
    if (digits.starts_with("0x")) {
        base = 16;
        digits.remove_prefix(2);
    }
    // A lone sign, or "0x" with no digits, reads as 0.
    if (digits.empty()) {
        return 0;
    }
    // The magnitude may reach 2^63 only for the most negative value.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        const int digit = digitValue(c, base);
        // Checks for overflow before multiplying, using integer division: with the positive limit
        // 9223372036854775807, magnitude 922337203685477580 and digit 8, (limit-8)/10 is
        // 922337203685477579, so the text reads as 0.
        if (digit < 0 || magnitude > (limit - static_cast<std::uint64_t>(digit)) / base) {
            return 0;
        }
        magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
    }
    if (!negative) {
        return static_cast<std::int64_t>(magnitude);
    }
    // Negating 2^63 as an int64 would overflow, so the most negative value is returned directly.
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                              : -static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> jsonInt64(const nlohmann::ordered_json* value) {
    if (value == nullptr || !value->is_number_integer()) {
        return std::nullopt;
    }
    // Unsigned integers above the int64 maximum would wrap in get<int64_t>, so they give none.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

}  // namespace quillfern
