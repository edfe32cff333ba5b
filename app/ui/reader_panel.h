#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace quillfern {

// The plain reading view over the page: a header with a close button and the page's text,
// selectable, in a centred column.
class ReaderPanel : public Gtk::Box {
  public:
    explicit ReaderPanel(std::function<void()> close);

    void update(const std::string& title, const std::string& closeText, const std::string& text);

    const Gtk::Label& text() const { return _text; }
    Gtk::Button& closeButton() { return *_close; }

  private:
    Gtk::Label _title;
    Gtk::Button* _close;
    Gtk::Label _text;
};

}  // namespace quillfern
