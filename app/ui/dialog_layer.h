#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <optional>

#include "core/dialogs.h"

namespace quillfern {

// One modal question drawn over the window: a card with the title, the body, an optional text
// field and its buttons, over a dimmed backdrop that dismisses it when clicked.
class DialogLayer : public Gtk::Overlay {
  public:
    using Answer = std::function<void(std::optional<DialogAnswer>)>;

    DialogLayer(const DialogRequest& request, Answer answer);

    Gtk::Button* plainButton() { return _plain; }
    Gtk::Button& filledButton() { return *_filled; }
    Gtk::Entry* field() { return _field; }
    const Gtk::Label& title() const { return _title; }

    // Answers none, as a click outside or Escape does.
    void dismiss() { _answer(std::nullopt); }

  private:
    void answerWith(DialogButton button);

    Answer _answer;
    Gtk::Box _scrim;
    Gtk::Box _card;
    Gtk::Label _title;
    Gtk::Label _body;
    Gtk::Entry* _field = nullptr;
    Gtk::Button* _plain = nullptr;
    Gtk::Button* _filled = nullptr;
};

}  // namespace quillfern
