/*
 * Holds the style rules for the profile page and the device sheet as one CSS text.
 * installProfileStyle hands that text to installStyleSheetOnce. The device rules match the classes
 * that DeviceList adds to its list, its rows and its subtitles.
 */
#include "profile/profile_style.h"

#include "ui/style_sheet.h"

namespace quillfern {
namespace {

// Colours come from the theme's named colours (@window_fg_color, @accent_color, @error_color),
// mostly softened through alpha, so the page follows whichever theme is active. A 9999px radius on
// the 72px avatar makes it a circle. A field marks focus with its underline, 1px grey at rest and
// 2px accent while anything inside it has focus. The entry inside a field has no padding,
// background or shadow, so only the field's own shape shows.
constexpr const char* kStyle = R"css(
.profile-body { padding: 20px 16px 32px 16px; }
.profile-card {
  background-color: alpha(@window_fg_color, 0.04);
  border-radius: 20px;
  padding: 20px;
  box-shadow: inset 0 0 0 1px alpha(@window_fg_color, 0.06);
}
.profile-avatar {
  background-color: alpha(@accent_bg_color, 0.18);
  border-radius: 9999px;
  min-width: 72px;
  min-height: 72px;
}
.profile-avatar .material-icon { color: @accent_color; }
.profile-heading { font-size: 20px; font-weight: 600; }
.profile-identity { color: alpha(@window_fg_color, 0.72); }

.profile-field {
  background-color: alpha(@window_fg_color, 0.06);
  border-radius: 14px;
  padding: 6px 8px 6px 14px;
  box-shadow: inset 0 -1px 0 alpha(@window_fg_color, 0.25);
}
.profile-field:focus-within { box-shadow: inset 0 -2px 0 @accent_color; }
.profile-field > .material-icon { color: alpha(@window_fg_color, 0.6); }
.profile-field-label { font-size: 12px; color: alpha(@window_fg_color, 0.6); }
.profile-field:focus-within .profile-field-label { color: @accent_color; }
.profile-field entry { min-height: 28px; padding: 0; background: none; box-shadow: none; }
/* The whole field shows the focus; a second ring around the bare entry inside it would not. */
.profile-field entry:focus-within { outline: none; }
.profile-caption { color: alpha(@window_fg_color, 0.72); }
button.profile-login { min-height: 44px; border-radius: 22px; font-weight: 600; }

.profile-rows { background: none; }
.profile-rows > row { border-radius: 14px; }
.profile-row { padding: 10px 12px; min-height: 34px; }
.profile-row .material-icon { color: alpha(@window_fg_color, 0.75); }
.profile-row-subtitle { color: alpha(@window_fg_color, 0.6); font-size: 13px; }

.profile-error { color: @error_color; font-weight: 600; }
.profile-note { color: alpha(@window_fg_color, 0.6); font-size: 13px; }

.device-list { background: none; padding: 4px 8px 16px 8px; }
.device-row { padding: 10px 12px; }
.device-row-subtitle { color: @accent_color; font-size: 13px; }
)css";

}  // namespace

// Every call passes the same text.
void installProfileStyle() {
    installStyleSheetOnce(kStyle);
}

}  // namespace quillfern
