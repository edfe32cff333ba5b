#pragma once

#include <gtkmm/widget.h>

#include <vector>

namespace quillfern {

// A dialog's buttons: side by side at the end of the row when they fit in its width, one under
// the other across the whole width when they do not, so that a narrow window cuts none off.
class ButtonRow : public Gtk::Widget {
  public:
    static constexpr int kSpacing = 8;

    ButtonRow();
    ~ButtonRow() override;

    // Adds `button` after those added before; the row owns it from then on.
    void append(Gtk::Widget& button);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void releaseButtons();
    bool fitsSideBySide(int width) const;
    int naturalWidth() const;

    std::vector<Gtk::Widget*> _buttons;
};

}  // namespace quillfern
