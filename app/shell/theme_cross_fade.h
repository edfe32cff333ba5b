#pragma once

#include <adwaita.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>

#include "async/g_object_ptr.h"

namespace quillfern {

// The window's content under a picture of how it looked just before a change of theme, faded
// out over the toolkit's default duration: the old colours give way to the new ones instead
// of swapping in one frame. The picture takes no input, so nothing waits for the fade.
class ThemeCrossFade : public Gtk::Overlay {
  public:
    static constexpr guint kDurationMs = 200;

    explicit ThemeCrossFade(Gtk::Widget& content);
    ThemeCrossFade(const ThemeCrossFade&) = delete;
    ThemeCrossFade& operator=(const ThemeCrossFade&) = delete;
    ~ThemeCrossFade() override;

    // Pictures the content as it looks now and fades the picture out; call it right before
    // the theme changes. Does nothing before the content is first on screen.
    void start();

  private:
    void show(double opacity);
    void finish();

    Gtk::Picture _before;
    GObjectPtr<AdwAnimation> _fade;
};

}  // namespace quillfern
