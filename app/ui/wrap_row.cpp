/*
 * Places the visible children in centred lines, starting a new line when the next child's natural
 * width plus spacing would exceed the width. measure and size_allocate both go through lines, so
 * children are placed with the same wrapping the height was measured for. Children are unparented
 * once, on destroy or in the destructor, whichever comes first.
 */
#include "ui/wrap_row.h"

#include <algorithm>

namespace quillfern {

WrapRow::WrapRow(int spacing) : _spacing(spacing) {
    signal_destroy().connect(sigc::mem_fun(*this, &WrapRow::releaseChildren));
}

WrapRow::~WrapRow() {
    releaseChildren();
}

// A managed row is destroyed by its parent before the C++ object goes, and GTK insists that
// the children are gone by then; an unmanaged one is deleted first.
void WrapRow::releaseChildren() {
    // The flag makes the second call, from destroy or from the destructor, do nothing.
    if (_released) {
        return;
    }
    _released = true;
    while (auto* child = get_first_child()) {
        child->unparent();
    }
}

void WrapRow::append(Gtk::Widget& child) {
    // A null next sibling puts the child after all current children.
    gtk_widget_insert_before(child.gobj(), GTK_WIDGET(gobj()), nullptr);
}

std::vector<Gtk::Widget*> WrapRow::shownChildren() const {
    std::vector<Gtk::Widget*> children;
    for (auto* child = const_cast<WrapRow*>(this)->get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        if (child->get_visible()) {
            children.push_back(child);
        }
    }
    return children;
}

Gtk::SizeRequestMode WrapRow::get_request_mode_vfunc() const {
    // The height depends on the width, because a narrower width wraps into more lines.
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

int WrapRow::naturalWidth(Gtk::Widget& child) {
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    return natural;
}

std::vector<WrapRow::Line> WrapRow::lines(int width) const {
    std::vector<Line> result;
    for (auto* child : shownChildren()) {
        const int childWidth = naturalWidth(*child);
        // A new line starts at width -spacing, so adding spacing plus the first child leaves
        // exactly that child's width. With spacing 6 and a 40-wide child, -6 + 6 + 40 = 40. A
        // child wider than the row still gets a line of its own.
        if (result.empty() || result.back().width + _spacing + childWidth > width) {
            result.push_back({.width = -_spacing});
        }
        Line& line = result.back();
        line.children.push_back(child);
        line.width += _spacing + childWidth;
        int minimum = 0;
        int natural = 0;
        int ignored = 0;
        // Each child's height is measured at its natural width, and the tallest child sets the
        // line height.
        child->measure(Gtk::Orientation::VERTICAL, childWidth, minimum, natural, ignored, ignored);
        line.height = std::max(line.height, natural);
    }
    return result;
}

void WrapRow::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                            int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // At the narrowest, one child a line; at its widest, all of them on one.
        for (auto* child : shownChildren()) {
            const int childWidth = naturalWidth(*child);
            minimum = std::max(minimum, childWidth);
            natural += (natural > 0 ? _spacing : 0) + childWidth;
        }
        return;
    }
    int width = forSize;
    if (width < 0) {
        int ignored = 0;
        // With no width given, the natural width is used, which puts every child on one line.
        measure_vfunc(Gtk::Orientation::HORIZONTAL, -1, ignored, width, ignored, ignored);
    }
    for (const Line& line : lines(width)) {
        natural += (natural > 0 ? _spacing : 0) + line.height;
    }
    minimum = natural;
}

void WrapRow::size_allocate_vfunc(int width, int, int) {
    int y = 0;
    for (const Line& line : lines(width)) {
        // A line wider than the row, such as a lone oversized child, starts at x 0 instead of a
        // negative offset. The clamp below keeps that child within the row.
        int x = std::max(0, (width - line.width) / 2);
        for (auto* child : line.children) {
            const int childWidth = std::min(naturalWidth(*child), width);
            child->size_allocate(Gtk::Allocation(x, y, childWidth, line.height), -1);
            x += childWidth + _spacing;
        }
        y += line.height + _spacing;
    }
}

}  // namespace quillfern
