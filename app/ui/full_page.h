#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace quillfern {

// A page that covers the whole window: a title bar with a back control over its content.
class FullPage : public Gtk::Box {
  public:
    FullPage(const std::string& title, const std::string& backText, Gtk::Widget& content,
             std::function<void()> back);

    Gtk::Button& backButton() { return *_back; }
    const Gtk::Label& title() const { return _title; }
    // For a page that redraws itself in another language while shown.
    void setTitle(const std::string& title) { _title.set_text(title); }

  private:
    Gtk::Button* _back;
    Gtk::Label _title;
};

}  // namespace quillfern
