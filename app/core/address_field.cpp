/*
 * Holds the address field's edited text, the text last shown for the page, a selection and a focus
 * flag. Lengths and selection bounds count UTF-8 characters, not bytes.
 */
#include "core/address_field.h"

#include <glib.h>

#include <algorithm>

namespace quillfern {

int AddressField::length() const {
    // This counts characters, not bytes; for example, "né" is 3 bytes but a length of 2.
    return static_cast<int>(g_utf8_strlen(_text.data(), static_cast<gssize>(_text.size())));
}

void AddressField::setText(std::string text) {
    _shownText = text;
    type(std::move(text));
}

void AddressField::type(std::string text) {
    _text = std::move(text);
    _selectionStart = _selectionEnd = length();
}

void AddressField::revert() {
    _text = _shownText;
    selectAll();
}

void AddressField::setSelection(int start, int end) {
    int limit = length();
    // Each bound is clamped to 0 through the length on its own, so start may still end up after
    // end.
    _selectionStart = std::clamp(start, 0, limit);
    _selectionEnd = std::clamp(end, 0, limit);
}

void AddressField::requestFocus() {
    _focused = true;
    focusRequested.emit();
}

void AddressField::clearFocus() {
    _focused = false;
    focusCleared.emit();
}

}  // namespace quillfern
