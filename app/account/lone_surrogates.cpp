#include "account/lone_surrogates.h"

#include <optional>

namespace quillfern {
namespace {

constexpr std::string_view replacementEscape = "\\ufffd";
constexpr std::size_t escapeLength = 6;  // \uXXXX

// The UTF-16 unit of a "\uXXXX" escape starting at `at`, if one starts there.
std::optional<unsigned> unicodeEscapeAt(std::string_view json, std::size_t at) {
    if (at + escapeLength > json.size() || json[at] != '\\' || json[at + 1] != 'u') {
        return std::nullopt;
    }
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + escapeLength; ++i) {
        const char c = json[i];
        unit <<= 4;
        if (c >= '0' && c <= '9') {
            unit |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            unit |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            unit |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return unit;
}

bool isHighSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string replaceLoneSurrogateEscapes(std::string_view json) {
    std::string result;
    result.reserve(json.size());
    std::size_t at = 0;
    while (at < json.size()) {
        // A backslash as the last character has nothing after it to pair with, so it is copied
        // alone.
        if (json[at] != '\\' || at + 1 >= json.size()) {
            result += json[at++];
            continue;
        }
        const auto unit = unicodeEscapeAt(json, at);
        if (!unit) {
            // Any other escape, "\\" among them, is kept whole so that its second character
            // is never taken for the start of another escape.
            result.append(json.substr(at, 2));
            at += 2;
            continue;
        }
        if (isHighSurrogate(*unit)) {
            const auto next = unicodeEscapeAt(json, at + escapeLength);
            if (next && isLowSurrogate(*next)) {
                result.append(json.substr(at, 2 * escapeLength));
                at += 2 * escapeLength;
                continue;
            }
            result.append(replacementEscape);
        } else if (isLowSurrogate(*unit)) {
            result.append(replacementEscape);
        } else {
            result.append(json.substr(at, escapeLength));
        }
        at += escapeLength;
    }
    return result;
}

}  // namespace quillfern
