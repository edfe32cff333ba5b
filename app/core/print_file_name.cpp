/*
 * Builds the name byte by byte; a break only marks a space, which is written before the next kept
 * byte, so runs fold and no space leads or trails.
 */
#include "core/print_file_name.h"

#include "model/utf16_text.h"

namespace quillfern {

namespace {

constexpr std::size_t kMaxUnits = 100;

bool breaksAFileName(unsigned char c) {
    return c == '/' || c < 0x20 || c == 0x7F;
}

}  // namespace

std::string printFileName(std::string_view title) {
    std::string name;
    bool space = false;
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (breaksAFileName(byte) || byte == ' ') {
            space = !name.empty();
            continue;
        }
        // Dots before anything is kept are dropped: "..notes" gives "notes".
        if (byte == '.' && name.empty()) {
            continue;
        }
        if (space) {
            name += ' ';
            space = false;
        }
        name += c;
    }
    name = utf16Prefix(name, kMaxUnits);
    // Trailing dots go too, so "Report." gives "Report".
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) {
        name.pop_back();
    }
    return name;
}

}  // namespace quillfern
