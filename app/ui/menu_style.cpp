/*
 * Holds the style rules shared by the main menu, the settings list, the entry lists and the share
 * popover, and hands them to `installStyleSheetOnce`.
 */
#include "ui/menu_style.h"

#include "ui/style_sheet.h"

namespace quillfern {
namespace {

// Selectors match the style classes that the widgets add themselves, such as main-menu-row,
// settings-row and row-subtitle, so renaming a class in a widget means renaming it here too.
constexpr const char* kStyle = R"css(
.main-menu-sheet > .sheet { background-color: alpha(@window_bg_color, 0.96); }
.main-menu-rows { padding: 2px 10px 14px 10px; }
button.main-menu-row {
  border-radius: 14px;
  padding: 10px 16px;
  min-height: 24px;
  font-weight: normal;
}
button.main-menu-row .material-icon { color: alpha(@window_fg_color, 0.8); }
.main-menu-divider { margin: 6px 16px; background-color: alpha(@window_fg_color, 0.12); }

.settings-list, .entry-list { background: none; padding: 8px 0 24px 0; }
.settings-list > row, .entry-list > row { border-radius: 12px; margin: 0 8px; }
.settings-row { padding: 10px 12px; min-height: 32px; }
.settings-heading {
  color: @accent_color;
  font-weight: 600;
  font-size: 14px;
  padding: 14px 12px 6px 12px;
}
.settings-divider { margin: 8px 12px; background-color: alpha(@window_fg_color, 0.12); }
.row-subtitle { color: alpha(@window_fg_color, 0.6); font-size: 13px; }

.entry-row { padding: 10px 14px; }
.entry-row-title { font-weight: 500; }

.share-popover button { padding: 8px 14px; }
)css";

}  // namespace

void installMenuStyle() {
    // This function only passes the one fixed sheet; avoiding a second install is left to
    // `installStyleSheetOnce`.
    installStyleSheetOnce(kStyle);
}

}  // namespace quillfern
