/*
 * Keeps the real password in _password while the inner text widget holds only one dot per
 * character. It does this by handling the inner widget's insert-text and delete-text signals. The
 * _rewriting flag lets the object's own writes pass through those handlers. While revealed, the
 * widget holds the password itself and edits are copied back on each change.
 */
#include "profile/masked_password_entry.h"

#include <gtk/gtk.h>

#include <cstring>

namespace quillfern {

namespace {

constexpr gunichar kHiddenCharacter = 0x2022;  // •
constexpr const char* kHiddenText = "\u2022";

// Counts UTF-8 characters, not bytes: "é" takes two bytes but gets one dot.
std::string hidden(const std::string& password) {
    std::string dots;
    for (glong i = g_utf8_strlen(password.c_str(), -1); i > 0; --i) {
        dots += kHiddenText;
    }
    return dots;
}

// The byte offset of character `index` of `text`, or its end.
std::size_t byteOffset(const std::string& text, int index) {
    const glong length = g_utf8_strlen(text.c_str(), -1);
    // Any index outside the text's characters, negative ones included, maps to the byte length.
    // For "aé" (3 bytes), index 1 gives 1, and index 2 or -1 gives 3.
    if (index < 0 || index >= length) {
        return text.size();
    }
    return static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), index) - text.c_str());
}

}  // namespace

MaskedPasswordEntry::MaskedPasswordEntry()
    : _text(GObjectPtr<GtkEditable>::retain(gtk_editable_get_delegate(GTK_EDITABLE(gobj())))),
      _insertText(_text.get(), "insert-text", G_CALLBACK(&onInsertText), this),
      _deleteText(_text.get(), "delete-text", G_CALLBACK(&onDeleteText), this) {
    // The page draws its own eye button, whose state survives the page's redraws.
    set_show_peek_icon(false);
    // Hidden text is drawn with this character; since the widget already holds dots, it looks the
    // same whichever form is drawn.
    gtk_text_set_invisible_char(GTK_TEXT(_text.get()), kHiddenCharacter);
    gtk_text_set_input_purpose(GTK_TEXT(_text.get()), GTK_INPUT_PURPOSE_PASSWORD);
    signal_changed().connect([this] {
        // Writes made by _show are skipped so that the dots put in while hiding never replace the
        // stored password.
        if (_revealed && !_rewriting) {
            _password = get_text();
        }
    });
}

MaskedPasswordEntry::~MaskedPasswordEntry() = default;

void MaskedPasswordEntry::setPassword(const std::string& password) {
    _password = password;
    _show(_revealed ? _password : hidden(_password));
}

void MaskedPasswordEntry::setRevealed(bool revealed) {
    _revealed = revealed;
    gtk_text_set_visibility(GTK_TEXT(_text.get()), revealed);
    _show(_revealed ? _password : hidden(_password));
}

void MaskedPasswordEntry::_show(const std::string& content) {
    _rewriting = true;
    set_text(content);
    _rewriting = false;
}

void MaskedPasswordEntry::onInsertText(GtkEditable* text, const char* inserted, int length,
                                       int* position, gpointer self) {
    auto* entry = static_cast<MaskedPasswordEntry*>(self);
    // While revealed, and during the object's own inserts, the toolkit inserts the text as typed.
    if (entry->_revealed || entry->_rewriting) {
        return;
    }
    const std::string typed(inserted, length < 0 ? std::strlen(inserted) : std::size_t(length));
    // The widget's position counts characters, and the dots match the password character for
    // character, so it locates the same place in _password.
    entry->_password.insert(byteOffset(entry->_password, *position), typed);
    // The widget gets as many dots as characters were typed, in their place.
    entry->_rewriting = true;
    // This nested insert passes through the handler because _rewriting is set, and it moves the
    // caret past the dots. Stopping the emission keeps the typed characters out of the widget.
    gtk_editable_insert_text(text, hidden(typed).c_str(), -1, position);
    entry->_rewriting = false;
    g_signal_stop_emission_by_name(text, "insert-text");
}

void MaskedPasswordEntry::onDeleteText(GtkEditable*, int start, int end, gpointer self) {
    auto* entry = static_cast<MaskedPasswordEntry*>(self);
    if (entry->_revealed || entry->_rewriting) {
        return;
    }
    // The range counts characters in the dots and so also in _password. The emission goes on, so
    // the widget deletes its dots as well.
    const std::size_t from = byteOffset(entry->_password, start);
    const std::size_t to = byteOffset(entry->_password, end);
    entry->_password.erase(from, to - from);
}

}  // namespace quillfern
