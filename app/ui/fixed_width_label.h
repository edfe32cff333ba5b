#pragma once

#include <gtkmm/label.h>

namespace quillfern {

// A one-line label exactly `width` wide whatever its text, ending in an ellipsis when the text
// is longer. A plain label asks for its whole text as natural width, which a scrolling row
// would grant.
class FixedWidthLabel : public Gtk::Label {
  public:
    explicit FixedWidthLabel(int width);

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;

  private:
    int _width;
};

}  // namespace quillfern
