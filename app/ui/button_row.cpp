/*
 * Lays out a dialog's buttons itself rather than through a box. Every measure and allocation
 * compares the width on offer with the buttons' natural widths plus spacing, and either places
 * them side by side at the end of the row or stacks them across the full width. Height-for-width
 * mode makes GTK ask for a height only once a width is known, which the stacked case needs.
 * Buttons are parented directly, so they are unparented on destroy or on deletion, whichever comes
 * first.
 */
#include "ui/button_row.h"

#include <algorithm>

namespace quillfern {
namespace {

struct Size {
    int minimum = 0;
    int natural = 0;
};

// forSize -1 asks for the size with no constraint; both baselines are discarded into one variable.
Size sizeOf(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize = -1) {
    Size size;
    int ignored = 0;
    widget.measure(orientation, forSize, size.minimum, size.natural, ignored, ignored);
    return size;
}

}  // namespace

ButtonRow::ButtonRow() {
    set_overflow(Gtk::Overflow::HIDDEN);
    signal_destroy().connect(sigc::mem_fun(*this, &ButtonRow::releaseButtons));
}

ButtonRow::~ButtonRow() {
    releaseButtons();
}

// A managed row is destroyed by its parent before the C++ object goes, and GTK insists that
// the children are gone by then; an unmanaged one deletes the object first.
void ButtonRow::releaseButtons() {
    for (auto* button : _buttons) {
        button->unparent();
    }
    _buttons.clear();
}

void ButtonRow::append(Gtk::Widget& button) {
    button.set_parent(*this);
    _buttons.push_back(&button);
}

Gtk::SizeRequestMode ButtonRow::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

int ButtonRow::naturalWidth() const {
    int width = 0;
    for (const auto* button : _buttons) {
        width += sizeOf(*button, Gtk::Orientation::HORIZONTAL).natural;
    }
    // Example: buttons 80 and 100 wide give 80 + 100 + 8 = 188. An empty row gives 0, because the
    // spacing count is clamped at zero.
    return width + kSpacing * std::max(0, static_cast<int>(_buttons.size()) - 1);
}

bool ButtonRow::fitsSideBySide(int width) const {
    // A negative width means GTK gave no width, which is treated as fitting.
    return width < 0 || width >= naturalWidth();
}

void ButtonRow::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                              int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        for (const auto* button : _buttons) {
            minimum = std::max(minimum, sizeOf(*button, orientation).minimum);
        }
        // The minimum is the widest single button, which the stacked layout needs. The natural
        // width is the side-by-side layout.
        natural = std::max(minimum, naturalWidth());
        return;
    }
    bool sideBySide = fitsSideBySide(forSize);
    for (const auto* button : _buttons) {
        Size height = sizeOf(*button, orientation);
        if (sideBySide) {
            minimum = std::max(minimum, height.minimum);
            natural = std::max(natural, height.natural);
        } else {
            // Example: two stacked buttons 30 high give 30 + 8 + 30 = 68.
            minimum += height.minimum + (minimum > 0 ? kSpacing : 0);
            natural += height.natural + (natural > 0 ? kSpacing : 0);
        }
    }
}

void ButtonRow::size_allocate_vfunc(int width, int height, int baseline) {
    if (fitsSideBySide(width)) {
        // Starting at the spare width pushes the buttons to the end. Example: width 300 and
        // natural width 188 put them at x 112 and x 200.
        int x = width - naturalWidth();
        for (auto* button : _buttons) {
            int buttonWidth = sizeOf(*button, Gtk::Orientation::HORIZONTAL).natural;
            button->size_allocate(Gtk::Allocation(x, 0, buttonWidth, height), baseline);
            x += buttonWidth + kSpacing;
        }
        return;
    }
    int y = 0;
    for (auto* button : _buttons) {
        // Each height is measured for the full width, so a wrapped label gets room for its lines.
        int buttonHeight = sizeOf(*button, Gtk::Orientation::VERTICAL, width).natural;
        button->size_allocate(Gtk::Allocation(0, y, width, buttonHeight), -1);
        y += buttonHeight + kSpacing;
    }
}

}  // namespace quillfern
