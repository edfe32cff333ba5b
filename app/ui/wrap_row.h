#pragma once

#include <gtkmm/widget.h>

#include <vector>

namespace quillfern {

// A row of children that wraps onto further lines when the width runs out, each line centred.
// Children keep their natural widths; `spacing` lies between them and between the lines.
class WrapRow : public Gtk::Widget {
  public:
    explicit WrapRow(int spacing);
    ~WrapRow() override;

    void append(Gtk::Widget& child);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    struct Line {
        std::vector<Gtk::Widget*> children;
        int width = 0;
        int height = 0;
    };
    // The children in lines for `width`; one child per line at the least.
    std::vector<Line> lines(int width) const;
    static int naturalWidth(Gtk::Widget& child);

    // The visible children, in order; the widget's own child list holds them.
    std::vector<Gtk::Widget*> shownChildren() const;
    void releaseChildren();

    int _spacing;
    bool _released = false;
};

}  // namespace quillfern
