/*
 * Lays a picture over the window content and drives its opacity from 1 to 0 with a libadwaita
 * timed animation. `start` snapshots the content into the picture and replays the animation. Each
 * frame calls `show` to set the opacity, and the `done` signal calls `finish`, which hides the
 * picture and drops the snapshot.
 */
#include "shell/theme_cross_fade.h"

#include "ui/style_sheet.h"

namespace quillfern {

ThemeCrossFade::ThemeCrossFade(Gtk::Widget& content) {
    installStyleSheet("theme_cross_fade.css");
    add_css_class("theme-cross-fade");
    set_child(content);
    // The picture lies on top, so it must take neither pointer input nor focus. It may shrink, so
    // the snapshot's size never holds the window open.
    _before.set_can_target(false);
    _before.set_can_focus(false);
    _before.set_can_shrink(true);
    _before.set_visible(false);
    add_overlay(_before);

    AdwAnimationTarget* target = adw_callback_animation_target_new(
        +[](double value, gpointer self) { static_cast<ThemeCrossFade*>(self)->show(value); }, this,
        nullptr);
    _fade = GObjectPtr<AdwAnimation>::adopt(
        adw_timed_animation_new(GTK_WIDGET(gobj()), 1.0, 0.0, kDurationMs, target));
    g_signal_connect_swapped(_fade.get(), "done",
                             G_CALLBACK(+[](ThemeCrossFade* self) { self->finish(); }), this);
}

ThemeCrossFade::~ThemeCrossFade() {
    // Cuts the `done` handler bound to `this` before the widget goes away.
    g_signal_handlers_disconnect_by_data(_fade.get(), this);
}

void ThemeCrossFade::start() {
    // Unmapped or zero-width content has drawn nothing to picture yet, so the theme then changes
    // without a fade.
    if (!get_mapped() || get_width() == 0) {
        return;
    }
    // A still image of the window as drawn now (a fade under way included), not a live view.
    GObjectPtr<GdkPaintable> live =
        GObjectPtr<GdkPaintable>::adopt(gtk_widget_paintable_new(GTK_WIDGET(gobj())));
    GObjectPtr<GdkPaintable> still =
        GObjectPtr<GdkPaintable>::adopt(gdk_paintable_get_current_image(live.get()));
    gtk_picture_set_paintable(_before.gobj(), still.get());
    _before.set_opacity(1.0);
    _before.set_visible(true);
    // Resetting before playing restarts a fade already under way from opacity 1, over the new
    // snapshot.
    adw_animation_reset(_fade.get());
    adw_animation_play(_fade.get());
}

void ThemeCrossFade::show(double opacity) {
    _before.set_opacity(opacity);
}

void ThemeCrossFade::finish() {
    _before.set_visible(false);
    gtk_picture_set_paintable(_before.gobj(), nullptr);
}

}  // namespace quillfern
