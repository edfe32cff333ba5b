// The sync engine's number rule on any text, against a reference built on std::from_chars: an
// optional sign, then decimal digits or "0x" and hexadecimal digits, surrounding white space
// ignored, 0 for anything else or anything that does not fit in 64 bits.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "sync/sync_number.h"

namespace {

constexpr std::string_view spaces = " \t\n\v\f\r";

std::int64_t expectedNumber(std::string_view text) {
    const auto start = text.find_first_not_of(spaces);
    if (start == std::string_view::npos) {
        return 0;
    }
    text = text.substr(start, text.find_last_not_of(spaces) - start + 1);
    const bool negative = text.front() == '-';
    if (text.front() == '+' || text.front() == '-') {
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x")) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars takes neither a sign nor a prefix here, so what is left must be digits only.
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > max + (negative ? 1 : 0)) {
        return 0;
    }
    if (negative) {
        return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::int64_t number = quillfern::syncNumber(&text);
    FUZZ_CHECK(number == expectedNumber(text));
    const std::string padded = " \t" + text + "\n ";
    FUZZ_CHECK(quillfern::syncNumber(&padded) == number);
    return 0;
}
