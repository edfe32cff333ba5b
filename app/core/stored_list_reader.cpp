#include "core/stored_list_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/compact_entry_list_reader.h"

namespace quillfern {
namespace {

using Json = nlohmann::ordered_json;

// One member value of an element, as far as the entry reader looks at it: a text, or null for
// any other value.
struct MemberValue {
    std::string* text = nullptr;
};

// Follows nlohmann's SAX events for a top-level array whose elements are objects, and hands
// each element's own members to `Reader`. Nested values are only counted in depth. A malformed
// element is skipped and the elements after it are still read; the whole text must be valid
// JSON, or the list is not taken at all.
template <typename Reader>
class ListHandler {
  public:
    using Element = typename Reader::Element;

    // False when the text is no JSON array.
    bool parse(std::string_view text) {
        return Json::sax_parse(text.begin(), text.end(), this) && _isArray;
    }

    StoredList<Element> take() { return {std::move(_elements), _skipped}; }

    bool null() { return scalar({}); }
    bool boolean(bool) { return scalar({}); }
    bool number_integer(std::int64_t) { return scalar({}); }
    bool number_unsigned(std::uint64_t) { return scalar({}); }
    bool number_float(double, const std::string&) { return scalar({}); }
    bool string(std::string& value) { return scalar({.text = &value}); }
    bool binary(Json::binary_t&) { return scalar({}); }

    bool start_array(std::size_t) {
        if (_depth == 0) {
            _isArray = true;
        } else {
            containerValue();
        }
        ++_depth;
        return true;
    }
    bool end_array() {
        --_depth;
        return true;
    }

    bool start_object(std::size_t) {
        if (_depth == 0) {
            return false;
        }
        if (_depth == elementDepth) {
            _reader.begin();
            _inElement = true;
        } else {
            containerValue();
        }
        ++_depth;
        return true;
    }
    bool end_object() {
        --_depth;
        if (_depth == elementDepth && _inElement) {
            _inElement = false;
            if (auto element = _reader.end()) {
                _elements.push_back(std::move(*element));
            } else {
                ++_skipped;
            }
        }
        return true;
    }

    bool key(std::string& name) {
        if (_depth == memberDepth && _inElement) {
            // Copied, not moved: the parser's buffer keeps its capacity for the next text.
            _key.assign(name);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    static constexpr int elementDepth = 1;
    static constexpr int memberDepth = 2;

    bool scalar(MemberValue value) {
        if (_depth == 0) {
            return false;
        }
        if (_depth == elementDepth) {
            ++_skipped;
        } else if (_depth == memberDepth && _inElement) {
            _reader.member(_key, value);
        }
        return true;
    }

    // An array or object met as an element or as a member value.
    void containerValue() {
        if (_depth == elementDepth) {
            ++_skipped;
        } else if (_depth == memberDepth && _inElement) {
            MemberValue other;
            _reader.member(_key, other);
        }
    }

    Reader _reader;
    std::vector<Element> _elements;
    std::string _key;
    int _depth = 0;
    bool _isArray = false;
    bool _inElement = false;
    std::size_t _skipped = 0;
};

// An entry: an object of texts. A key given twice keeps its first place and its last value,
// and only that last value has to be a text.
class EntryReader {
  public:
    using Element = Entry;

    void begin() {
        _entry = Entry();
        _nonText.clear();
    }

    void member(const std::string& key, MemberValue& value) {
        bool isText = value.text != nullptr;
        // Copied rather than moved out of the parser's buffer: a copy allocates once, while a
        // buffer taken away is grown again a character at a time for the next text.
        _entry.set(key, isText ? std::string(*value.text) : std::string());
        auto listed = std::find(_nonText.begin(), _nonText.end(), key);
        if (isText && listed != _nonText.end()) {
            _nonText.erase(listed);
        } else if (!isText && listed == _nonText.end()) {
            _nonText.push_back(key);
        }
    }

    std::optional<Entry> end() {
        if (!_nonText.empty()) {
            return std::nullopt;
        }
        return std::move(_entry);
    }

  private:
    Entry _entry;
    std::vector<std::string> _nonText;
};

// A tab id as stored: an integer, or a number whose fractional part is dropped. Numbers that no
// 64-bit id can hold are malformed rather than silently clamped, and so is the largest one,
// which leaves no id for the next tab.
std::optional<std::int64_t> tabId(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        auto id = value.get<std::uint64_t>();
        if (id >= static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(id);
    }
    if (!value.is_number_float()) {
        return std::nullopt;
    }
    double whole = std::trunc(value.get<double>());
    // -2^63 is exact as a double; 2^63 is the first value beyond the range.
    if (!std::isfinite(whole) || whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(whole);
}

// A text member that may be absent or null (both read as ""); false for any other value.
bool takeText(Json& value, std::string& text) {
    if (value.is_string()) {
        text = std::move(value.get_ref<std::string&>());
        return true;
    }
    return value.is_null();
}

std::optional<BrowserTab> storedTab(Json element) {
    if (!element.is_object() || !element.contains("id")) {
        return std::nullopt;
    }
    std::optional<std::int64_t> id = tabId(element["id"]);
    if (!id || *id == INT64_MAX) {
        return std::nullopt;
    }
    BrowserTab tab{.id = *id};
    for (auto& [key, value] : element.items()) {
        if (key == "url" || key == "title") {
            if (!takeText(value, key == "url" ? tab.url : tab.title)) {
                return std::nullopt;
            }
        } else if (key != "id") {
            tab.otherMembers[key] = std::move(value);
        }
    }
    return tab;
}

template <typename Reader>
std::optional<StoredList<typename Reader::Element>> readList(std::string_view text) {
    ListHandler<Reader> handler;
    if (!handler.parse(text)) {
        return std::nullopt;
    }
    return handler.take();
}

}  // namespace

std::optional<StoredList<Entry>> readStoredEntries(std::string_view text) {
    // Nearly always the form this program writes, which is read several times faster.
    if (std::optional<EntryList> compact = readCompactEntryList(text)) {
        return StoredList<Entry>{.elements = std::move(*compact)};
    }
    return readList<EntryReader>(text);
}

std::optional<StoredList<BrowserTab>> readStoredTabs(std::string_view text) {
    // A tab list is short, and the members of a tab that this version does not know are kept
    // whole, so it is read as a tree.
    Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) {
        return std::nullopt;
    }
    StoredList<BrowserTab> list;
    std::unordered_set<std::int64_t> ids;
    for (Json& element : json) {
        std::optional<BrowserTab> tab = storedTab(std::move(element));
        if (tab && ids.insert(tab->id).second) {
            list.elements.push_back(std::move(*tab));
        } else {
            ++list.skipped;
        }
    }
    return list;
}

}  // namespace quillfern
