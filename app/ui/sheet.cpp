/*
 * Shows a panel over a scrim in a window layer and animates it up from below the window. The
 * overlay's child-position handler places the panel on each allocation from the geometry, the rise
 * animation's share and the drag offset, whichever pushes it lower. close ends the wait in run; it
 * is reached by a click on the scrim, by the layer's own dismissal and by a long enough drag.
 */
#include "ui/sheet.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>

#include <algorithm>
#include <cmath>

#include "async/timer.h"

namespace quillfern {

namespace {
// A drag that moves the panel down by more than this share of its height dismisses it.
constexpr double kDismissShare = 0.25;
constexpr guint kRiseMilliseconds = 220;
}  // namespace

Sheet::Sheet(WindowLayers& layers, SheetGeometry geometry)
    : _layers(layers),
      _geometry(std::move(geometry)),
      _scrim(Gtk::Orientation::VERTICAL),
      _panel(Gtk::Orientation::VERTICAL) {
    _scrim.add_css_class("modal-scrim");
    _scrim.set_hexpand(true);
    _scrim.set_vexpand(true);
    set_child(_scrim);
    auto outside = Gtk::GestureClick::create();
    outside->signal_released().connect([this](int, double, double) { close(); });
    _scrim.add_controller(outside);

    _panel.add_css_class("sheet");
    _panel.set_overflow(Gtk::Overflow::HIDDEN);
    auto* handle = Gtk::make_managed<Gtk::Box>();
    handle->add_css_class("sheet-handle");
    handle->set_halign(Gtk::Align::CENTER);
    _panel.append(*handle);
    add_overlay(_panel);
    // Connected before the default handler so this placement decides where the panel goes.
    signal_get_child_position().connect(sigc::mem_fun(*this, &Sheet::placePanel), false);

    auto drag = Gtk::GestureDrag::create();
    drag->signal_drag_update().connect([this](double, double dy) { onDragUpdate(dy); });
    drag->signal_drag_end().connect([this](double, double dy) { onDragEnd(dy); });
    _panel.add_controller(drag);

    auto* target = adw_callback_animation_target_new(
        [](double value, gpointer self) { static_cast<Sheet*>(self)->setRaise(value); }, this,
        nullptr);
    // Animates the hidden share from 1, fully below, to 0, in place.
    _rise = GObjectPtr<AdwAnimation>::adopt(
        adw_timed_animation_new(GTK_WIDGET(gobj()), 1.0, 0.0, kRiseMilliseconds, target));
    adw_timed_animation_set_easing(ADW_TIMED_ANIMATION(_rise.get()), ADW_EASE_OUT_CUBIC);
}

Sheet::~Sheet() {
    // Stops the animation first, because its callback holds this sheet's raw pointer.
    adw_animation_reset(_rise.get());
    if (_open) {
        _layers.remove(*this);
    }
}

void Sheet::setContent(Gtk::Widget& content) {
    content.set_vexpand(true);
    _panel.append(content);
}

Task<void> Sheet::run() {
    _open = true;
    _layers.push(*this, [this] { close(); });
    adw_animation_play(_rise.get());
    co_await _closed;
    co_await yieldToMainLoop();
}

void Sheet::close() {
    // Repeated closes do nothing, so several dismissals in one turn are harmless.
    if (!_open) {
        return;
    }
    _open = false;
    adw_animation_reset(_rise.get());
    _layers.remove(*this);
    _closed.complete(true);
}

bool Sheet::placePanel(Gtk::Widget* widget, Gdk::Rectangle& area) {
    if (widget != &_panel) {
        return false;
    }
    int windowWidth = get_width();
    int windowHeight = get_height();
    // Example: a window of 800×600 with fraction 0.5 gives a limit of 300. Not fixed, natural 200
    // and minimum 50 give 200; natural 400 gives 300; a minimum of 350 gives 350, over the limit.
    int width = _geometry.width ? std::min(_geometry.width(windowWidth), windowWidth) : windowWidth;
    int limit = static_cast<int>(std::lround(windowHeight * _geometry.heightFraction));
    int height = limit;
    if (!_geometry.fixedHeight) {
        int minimum = 0;
        int natural = 0;
        int ignored = 0;
        _panel.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
        height = std::clamp(natural, minimum, std::max(minimum, limit));
    }
    _panelHeight = height;
    // With a hidden share of 1 the offset equals the height and y is 600, so the panel sits fully
    // below a 600-pixel window; a drag of 100 at share 0 moves it 100 down.
    double offset = std::max(_dragOffset, _hiddenShare * height);
    area.set_x((windowWidth - width) / 2);
    area.set_y(windowHeight - height + static_cast<int>(offset));
    area.set_width(width);
    area.set_height(height);
    return true;
}

void Sheet::setRaise(double hiddenShare) {
    _hiddenShare = hiddenShare;
    queue_allocate();
}

void Sheet::onDragUpdate(double dy) {
    _dragOffset = std::max(0.0, dy);
    queue_allocate();
}

void Sheet::onDragEnd(double dy) {
    _dragOffset = 0;
    // Example: with a 300-pixel panel, a drag of more than 75 pixels dismisses it; a shorter one
    // lets it spring back.
    if (dy > kDismissShare * _panelHeight) {
        close();
    } else {
        queue_allocate();
    }
}

}  // namespace quillfern
