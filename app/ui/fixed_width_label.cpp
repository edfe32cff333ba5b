/*
 * Makes a one-line label that always asks for the fixed width it was built with, so a long text is
 * cut with an ellipsis instead of widening the row around it.
 */
#include "ui/fixed_width_label.h"

namespace quillfern {

FixedWidthLabel::FixedWidthLabel(int width) : _width(width) {
    set_ellipsize(Pango::EllipsizeMode::END);
    set_single_line_mode(true);
    set_xalign(0.0F);
}

void FixedWidthLabel::measure_vfunc(Gtk::Orientation orientation, int /*forSize*/, int& minimum,
                                    int& natural, int& minimumBaseline,
                                    int& naturalBaseline) const {
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Both sizes equal the fixed width, so a long text asks for no more; -1 says the label
        // reports no baseline here.
        minimum = natural = _width;
        minimumBaseline = naturalBaseline = -1;
        return;
    }
    // Height is measured at the fixed width instead of the given one, so the text is laid out at
    // the width the label asks for.
    Gtk::Label::measure_vfunc(orientation, _width, minimum, natural, minimumBaseline,
                              naturalBaseline);
}

}  // namespace quillfern
