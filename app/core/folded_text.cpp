#include "core/folded_text.h"

#include <glib.h>

#include <algorithm>

#include "async/g_char_ptr.h"

namespace quillfern {

std::string foldText(std::string_view text) {
    // Most addresses and many titles are ASCII, where folding is lower case and the
    // compatibility form changes nothing; the full Unicode path costs a hundred times more.
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower(text);
        for (char& c : lower) {
            c = g_ascii_tolower(c);
        }
        return lower;
    }
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return {};
    }
    GCharPtr folded(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
    GCharPtr normal(g_utf8_normalize(folded.get(), -1, G_NORMALIZE_ALL_COMPOSE));
    return normal ? std::string(normal.get()) : std::string();
}

std::vector<std::string> foldedWords(std::string_view text) {
    std::vector<std::string> words;
    std::string folded = foldText(text);
    std::size_t at = 0;
    while (at < folded.size()) {
        std::size_t start = folded.find_first_not_of(" \t\n\r\f\v", at);
        if (start == std::string::npos) {
            break;
        }
        std::size_t end = folded.find_first_of(" \t\n\r\f\v", start);
        if (end == std::string::npos) {
            end = folded.size();
        }
        words.push_back(folded.substr(start, end - start));
        at = end;
    }
    return words;
}

}  // namespace quillfern
