#pragma once

#include <gtkmm/passwordentry.h>

#include <string>

#include "async/g_object_ptr.h"
#include "async/signal_connection.h"

namespace quillfern {

// The toolkit's password entry (assistive technologies see a password field), with one more
// guard: while the password is hidden, the widget holds a "•" for each character instead of
// the characters themselves, so that nothing reading the widget's text (screen readers'
// text interface, the clipboard) can get the password. Typing, pasting and deleting work on
// the password kept here; revealing puts the password itself into the widget, as drawn.
class MaskedPasswordEntry : public Gtk::PasswordEntry {
  public:
    MaskedPasswordEntry();
    ~MaskedPasswordEntry() override;
    MaskedPasswordEntry(const MaskedPasswordEntry&) = delete;
    MaskedPasswordEntry& operator=(const MaskedPasswordEntry&) = delete;

    const std::string& password() const { return _password; }
    void setPassword(const std::string& password);
    bool revealed() const { return _revealed; }
    void setRevealed(bool revealed);

  private:
    static void onInsertText(GtkEditable* text, const char* inserted, int length, int* position,
                             gpointer self);
    static void onDeleteText(GtkEditable* text, int start, int end, gpointer self);
    // Puts `content` into the widget without it being taken for typing.
    void _show(const std::string& content);

    // The toolkit's inner text widget, which does the editing; held so that it outlives the
    // handlers, which go with this object.
    GObjectPtr<GtkEditable> _text;
    SignalConnection _insertText;
    SignalConnection _deleteText;
    std::string _password;
    bool _revealed = false;
    bool _rewriting = false;
};

}  // namespace quillfern
