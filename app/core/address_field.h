#pragma once

#include <sigc++/signal.h>

#include <string>

namespace quillfern {

// What the toolbar's address field shows: its text, its selection and whether it should hold
// the keyboard focus. The toolbar binds its entry to this model; the window's operations set
// it, the user's typing changes it until the window sets it again or the typing is given up
// (`revert`). Offsets count characters (Unicode code points), as the text entry does.
class AddressField {
  public:
    const std::string& text() const { return _text; }
    int selectionStart() const { return _selectionStart; }
    int selectionEnd() const { return _selectionEnd; }
    bool focused() const { return _focused; }

    // Replaces the text with what the window shows (the page's address); the caret goes to its
    // end with nothing selected.
    void setText(std::string text);
    // The user's typing: replaces the text until the window sets it again or `revert`.
    void type(std::string text);
    // True while the text is typing rather than what the window last set.
    bool edited() const { return _text != _shownText; }
    // Gives typing up: the text is again what the window last set, all of it selected.
    void revert();
    // Selects the characters from `start` to `end`, each clamped to the text.
    void setSelection(int start, int end);
    void selectAll() { setSelection(0, length()); }

    // Asks the view to give the field the keyboard focus (and select all of it).
    void requestFocus();
    // Asks the view to take the keyboard focus away so that the page receives keys.
    void clearFocus();
    // The view reports here when the entry gains or loses the focus by itself.
    void setFocused(bool focused) { _focused = focused; }

    sigc::signal<void()> focusRequested;
    sigc::signal<void()> focusCleared;

  private:
    int length() const;

    std::string _text;
    // What the window last set.
    std::string _shownText;
    int _selectionStart = 0;
    int _selectionEnd = 0;
    bool _focused = false;
};

}  // namespace quillfern
