#include "core/compact_entry_list_reader.h"

#include <glib.h>

#include <cstddef>
#include <string>

namespace quillfern {
namespace {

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

    bool readEntry(Entry& entry) {
        if (!eat('{')) {
            return false;
        }
        if (eat('}')) {
            return true;
        }
        do {
            std::string_view key;
            std::string_view value;
            if (!readText(key, _keyBuffer) || !eat(':') || !readText(value, _valueBuffer)) {
                return false;
            }
            entry.set(key, std::string(value));
        } while (eat(','));
        return eat('}');
    }

    // A JSON string. Without escapes, `text` points into the list's text; with them, into
    // `buffer`. False for anything the general reader might read differently.
    bool readText(std::string_view& text, std::string& buffer) {
        if (!eat('"')) {
            return false;
        }
        std::size_t run = _at;
        bool escaped = false;
        while (_at < _text.size()) {
            const auto c = static_cast<unsigned char>(_text[_at]);
            if (c == '"') {
                if (!appendRun(run, escaped, buffer)) {
                    return false;
                }
                text = escaped ? std::string_view(buffer) : _text.substr(run, _at - run);
                ++_at;
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c != '\\') {
                ++_at;
                continue;
            }
            if (!escaped) {
                buffer.clear();
                escaped = true;
            }
            if (!appendRun(run, escaped, buffer) || !appendEscape(buffer)) {
                return false;
            }
            run = _at;
        }
        return false;
    }

    // The characters from `run` to here, which must be valid UTF-8 on their own: an escape
    // never splits a character.
    bool appendRun(std::size_t run, bool escaped, std::string& buffer) const {
        std::string_view part = _text.substr(run, _at - run);
        if (!g_utf8_validate_len(part.data(), static_cast<gsize>(part.size()), nullptr)) {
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
};

}  // namespace

std::optional<EntryList> readCompactEntryList(std::string_view text) {
    return CompactReader(text).read();
}

}  // namespace quillfern
