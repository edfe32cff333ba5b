#include "content/download_file_names.h"

namespace quillfern {
namespace {

// An extension longer than this is taken for part of the name: cut like the rest of it.
constexpr std::size_t kMaxKeptExtension = 32;

// The longest start of `text` of at most `bytes` bytes that does not end inside a UTF-8
// character.
std::string_view utf8Start(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    return text.substr(0, bytes);
}

// `prefix` + `stem` + `suffix`, the stem cut so that the whole fits in one file name.
std::string fitted(std::string_view prefix, std::string_view stem, std::string_view suffix) {
    std::size_t room = kMaxFileNameBytes - prefix.size() - suffix.size();
    return std::string(prefix) + std::string(utf8Start(stem, room)) + std::string(suffix);
}

}  // namespace

std::string partFileName(std::string_view name, long attempt) {
    std::string suffix = (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".part";
    return fitted(".", name, suffix);
}

std::string numberedFileName(std::string_view name, long n) {
    std::string prefix = n == 0 ? "" : std::to_string(n) + "-";
    auto dot = name.rfind('.');
    bool keepsExtension =
        dot != std::string_view::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension;
    std::string_view extension = keepsExtension ? name.substr(dot) : std::string_view();
    return fitted(prefix, name.substr(0, name.size() - extension.size()), extension);
}

}  // namespace quillfern
