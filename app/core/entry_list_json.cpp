/*
 * Writes entry lists as compact JSON text by hand. The writer keeps a cursor into the entries and
 * appends each entry's members, as escaped strings, to one growing text. The closing bracket is
 * added once, when the cursor reaches the end, and take then moves the text out. Each string is
 * checked as UTF-8 run by run before it is escaped.
 */
#include "core/entry_list_json.h"

#include <glib.h>

#include <algorithm>
#include <string_view>

namespace quillfern {
namespace {

// Only these bytes must be escaped in JSON; bytes from 0x80 up pass as they are.
bool needsEscape(char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    auto run = text.begin();
    for (auto c = text.begin(); c != text.end(); ++c) {
        if (!needsEscape(*c)) {
            continue;
        }
        out.append(run, c);
        run = c + 1;
        switch (*c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[static_cast<unsigned char>(*c) >> 4];
                out += hex[static_cast<unsigned char>(*c) & 0x0F];
                break;
        }
    }
    out.append(run, text.end());
}

// Valid runs are escaped as they are; a NUL is written as \u0000 and each byte that is not
// valid UTF-8 as U+FFFD.
void appendString(std::string& out, std::string_view text) {
    out += '"';
    const char* next = text.data();
    const char* end = next + text.size();
    while (next < end) {
        const gchar* stop = nullptr;
        // stop is the first invalid byte, or end; a NUL counts as invalid here, hence the case
        // below.
        g_utf8_validate_len(next, static_cast<gsize>(end - next), &stop);
        appendEscaped(out, std::string_view(next, static_cast<std::size_t>(stop - next)));
        if (stop == end) {
            break;
        }
        out += *stop == '\0' ? "\\u0000" : "\xEF\xBF\xBD";
        // Only one byte is skipped, so each byte of a broken sequence gets its own U+FFFD.
        next = stop + 1;
    }
    out += '"';
}

}  // namespace

EntryListJson::EntryListJson(const EntryList& entries, std::size_t limit)
    : _entries(entries), _end(std::min(limit, entries.size())) {
    _text.reserve(_end * 256);
    _text += '[';
}

bool EntryListJson::writeMore(std::size_t count) {
    // Compared without adding, so a huge count cannot wrap: with _end 10, _next 4 and count 3,
    // stop is 7.
    std::size_t stop = _end - _next > count ? _next + count : _end;
    for (; _next < stop; ++_next) {
        // The index is over the whole list, so slices join into one array.
        if (_next > 0) {
            _text += ',';
        }
        _text += '{';
        bool first = true;
        for (const auto& [key, value] : _entries[_next].members()) {
            if (!first) {
                _text += ',';
            }
            first = false;
            appendString(_text, key);
            _text += ':';
            appendString(_text, value);
        }
        _text += '}';
    }
    if (_next < _end) {
        return false;
    }
    // Calling writeMore again after it returned true leaves the text as it is.
    if (!_closed) {
        _text += ']';
        _closed = true;
    }
    return true;
}

std::string entryListJson(const EntryList& entries, std::size_t limit) {
    EntryListJson json(entries, limit);
    // entries.size() is never below _end, so this one call writes everything.
    json.writeMore(entries.size());
    return json.take();
}

}  // namespace quillfern
