#pragma once

#include <gtkmm/textview.h>

#include <cstddef>
#include <string>

namespace quillfern {

// Puts a text into a text view one piece per frame, so that no step of the main loop inserts
// and lays out more than a piece of it: the start of a long text shows at once and the rest
// follows within a few frames, while the window goes on answering. Pieces end at a line's end
// where they can, never inside a character.
class PiecewiseTextFill {
  public:
    explicit PiecewiseTextFill(Gtk::TextView& view);
    PiecewiseTextFill(const PiecewiseTextFill&) = delete;
    PiecewiseTextFill& operator=(const PiecewiseTextFill&) = delete;
    ~PiecewiseTextFill();

    // Replaces what the view shows with `text`; does nothing when it shows that text already.
    void show(const std::string& text);
    // The text the view shows, or is being filled with.
    const std::string& text() const { return _text; }
    // Whether all of `text()` is in the view.
    bool complete() const { return _filled == _text.size(); }

  private:
    static gboolean onTick(GtkWidget*, GdkFrameClock*, gpointer self);
    void appendPiece();
    void stopTicking();

    Gtk::TextView& _view;
    Glib::RefPtr<Gtk::TextTag> _lines;
    std::string _text;
    std::size_t _filled = 0;
    guint _tick = 0;
};

}  // namespace quillfern
