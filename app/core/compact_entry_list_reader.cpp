#include "core/compact_entry_list_reader.h"

#include <glib.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace quillfern {
namespace {

// What a byte inside a JSON string means to the reader; `plain` bytes need no look at all.
enum class ByteKind : unsigned char { plain, nonAscii, control, quote, backslash };

constexpr std::array<ByteKind, 256> byteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        kinds[c] = c < 0x20 ? ByteKind::control : c >= 0x80 ? ByteKind::nonAscii : ByteKind::plain;
    }
    kinds['"'] = ByteKind::quote;
    kinds['\\'] = ByteKind::backslash;
    return kinds;
}();

class CompactReader {
  public:
    explicit CompactReader(std::string_view text) : _text(text) {}

    std::optional<EntryList> read() {
        EntryList entries;
        if (!eat('[')) {
            return std::nullopt;
        }
        if (!eat(']')) {
            do {
                if (!readEntry(entries.emplace_back())) {
                    return std::nullopt;
                }
            } while (eat(','));
            if (!eat(']')) {
                return std::nullopt;
            }
        }
        if (_at != _text.size()) {
            return std::nullopt;
        }
        return entries;
    }

  private:
    bool eat(char c) {
        if (_at < _text.size() && _text[_at] == c) {
            ++_at;
            return true;
        }
        return false;
    }

    // Members go into a vector sized like the entry before, and from there into the entry in
    // one go: entries of one list nearly always have the same members.
    bool readEntry(Entry& entry) {
        if (!eat('{')) {
            return false;
        }
        if (eat('}')) {
            return true;
        }
        Entry::Members members;
        members.reserve(_membersBefore);
        do {
            std::string_view key;
            std::string_view value;
            if (!readText(key, _keyBuffer) || !eat(':') || !readText(value, _valueBuffer)) {
                return false;
            }
            members.emplace_back(key, value);
        } while (eat(','));
        if (!eat('}')) {
            return false;
        }
        _membersBefore = members.size();
        entry = Entry::fromMembers(std::move(members));
        return true;
    }

    // A JSON string. Without escapes, `text` points into the list's text; with them, into
    // `buffer`. False for anything the general reader might read differently.
    bool readText(std::string_view& text, std::string& buffer) {
        if (!eat('"')) {
            return false;
        }
        std::size_t run = _at;
        bool escaped = false;
        bool ascii = true;
        while (_at < _text.size()) {
            skipPlainWords();
            if (_at == _text.size()) {
                break;
            }
            const auto c = static_cast<unsigned char>(_text[_at]);
            switch (byteKinds[c]) {
                case ByteKind::plain:
                    ++_at;
                    continue;
                case ByteKind::nonAscii:
                    ascii = false;
                    ++_at;
                    continue;
                case ByteKind::control:
                    return false;
                case ByteKind::quote:
                    if (!appendRun(run, ascii, escaped, buffer)) {
                        return false;
                    }
                    text = escaped ? std::string_view(buffer) : _text.substr(run, _at - run);
                    ++_at;
                    return true;
                case ByteKind::backslash:
                    if (!escaped) {
                        buffer.clear();
                        escaped = true;
                    }
                    if (!appendRun(run, ascii, escaped, buffer) || !appendEscape(buffer)) {
                        return false;
                    }
                    run = _at;
                    ascii = true;
                    continue;
            }
        }
        return false;
    }

    // Moves past `plain` bytes eight at a time, up to the first byte that is not: most texts
    // are plain ASCII, and looking at them a byte at a time takes most of the reading.
    void skipPlainWords() {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highBits = 0x8080808080808080;
        // Marks the high bit of each zero byte of `word`. A byte above the first zero one may be
        // marked wrongly, never one below it: the lowest mark is exact.
        constexpr auto hasZeroByte = [](std::uint64_t word) {
            return (word - ones) & ~word & highBits;
        };
        while (_text.size() - _at >= sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, _text.data() + _at, sizeof word);
            const std::uint64_t special =
                hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\')) |
                ((word - ones * 0x20) & ~word & highBits) | (word & highBits);
            if (special != 0) {
                // Little-endian, the first byte in the text is the word's lowest, so the lowest
                // mark is the first special byte. Big-endian, the byte loop finds it.
                if constexpr (std::endian::native == std::endian::little) {
                    _at += static_cast<std::size_t>(std::countr_zero(special)) / 8;
                }
                return;
            }
            _at += sizeof word;
        }
    }

    // The characters from `run` to here, which must be valid UTF-8 on their own: an escape
    // never splits a character. A run of ASCII is valid as it stands.
    bool appendRun(std::size_t run, bool ascii, bool escaped, std::string& buffer) const {
        std::string_view part = _text.substr(run, _at - run);
        if (!ascii && !g_utf8_validate_len(part.data(), static_cast<gsize>(part.size()), nullptr)) {
            return false;
        }
        if (escaped) {
            buffer.append(part);
        }
        return true;
    }

    // The escape at `_at`, past its backslash.
    bool appendEscape(std::string& buffer) {
        ++_at;
        if (_at >= _text.size()) {
            return false;
        }
        const char c = _text[_at++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                buffer += c;
                return true;
            case 'b':
                buffer += '\b';
                return true;
            case 'f':
                buffer += '\f';
                return true;
            case 'n':
                buffer += '\n';
                return true;
            case 'r':
                buffer += '\r';
                return true;
            case 't':
                buffer += '\t';
                return true;
            case 'u':
                return appendCodePoint(buffer);
            default:
                return false;
        }
    }

    bool appendCodePoint(std::string& buffer) {
        if (_text.size() - _at < 4) {
            return false;
        }
        gunichar code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = g_ascii_xdigit_value(_text[_at++]);
            if (digit < 0) {
                return false;
            }
            code = code * 16 + static_cast<gunichar>(digit);
        }
        // Surrogates come in pairs whose rules the general reader knows.
        if (code >= 0xD800 && code <= 0xDFFF) {
            return false;
        }
        char bytes[6];
        buffer.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(code, bytes)));
        return true;
    }

    std::string_view _text;
    std::size_t _at = 0;
    std::string _keyBuffer;
    std::string _valueBuffer;
    std::size_t _membersBefore = 0;
};

}  // namespace

std::optional<EntryList> readCompactEntryList(std::string_view text) {
    return CompactReader(text).read();
}

}  // namespace quillfern
