#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include <functional>
#include <string>

#include "ui/piecewise_text_fill.h"

namespace quillfern {

// The plain reading view over the page: a header with a close button and the page's text,
// selectable, in a centred column. A long text fills in over a few frames (a page's text may be
// a megabyte); only the lines in sight are laid out.
class ReaderPanel : public Gtk::Box {
  public:
    explicit ReaderPanel(std::function<void()> close);

    void update(const std::string& title, const std::string& closeText, const std::string& text);

    const Gtk::TextView& text() const { return _text; }
    // Whether the view holds all of the text it was given, not only its start.
    bool showsAllText() const { return _fill.complete(); }
    Gtk::Button& closeButton() { return *_close; }

  private:
    Gtk::Label _title;
    Gtk::Button* _close;
    Gtk::TextView _text;
    PiecewiseTextFill _fill{_text};
};

}  // namespace quillfern
