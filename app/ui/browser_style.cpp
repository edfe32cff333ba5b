/*
 * Holds the window's whole style sheet as one CSS string and installs it through
 * installStyleSheetOnce. The selectors match the CSS classes that the widgets add to themselves,
 * such as browser-home, toolbar, dialog-card, modal-scrim and download-card. Colours are the
 * theme's named colours, and tints are alpha() over @window_fg_color or @accent_bg_color. The same
 * rules therefore give light tints on a dark scheme and dark ones on a light scheme.
 */
#include "ui/browser_style.h"

#include "ui/style_sheet.h"

namespace quillfern {
namespace {

// A raw string, so CSS quotes, braces and slashes need no escaping. Rules are grouped by widget.
// The toolbar is a floating pill with two outer shadows and a faint inset ring. The address field
// and search field change shade or border on :focus-within. The selected tab chip, suggestion row
// and tab panel row share the 0.16 accent tint. The sheet rounds only its top corners and casts
// its shadow upwards through the negative y offset. Dialog and download cards are raised with
// deeper shadows than the toolbar.
constexpr const char* kStyle = R"css(
.browser-home { background-color: @window_bg_color; }

.toolbar {
  background-color: alpha(@headerbar_bg_color, 0.9);
  border-radius: 24px;
  padding: 4px 6px;
  margin: 6px 10px;
  box-shadow: 0 1px 3px alpha(black, 0.12), 0 4px 12px alpha(black, 0.08),
              inset 0 0 0 1px alpha(@window_fg_color, 0.06);
}
button.tool { min-width: 36px; min-height: 36px; padding: 0; }
button.tool .material-icon { color: alpha(@window_fg_color, 0.85); }

.address-field {
  background-color: alpha(@window_fg_color, 0.07);
  border-radius: 22px;
  padding: 0 6px 0 12px;
  min-height: 38px;
}
.address-field:focus-within { background-color: alpha(@window_fg_color, 0.1); }
.address-field .material-icon { color: alpha(@window_fg_color, 0.55); }
.address-field entry { min-height: 34px; }
.address-field entry progress { border-bottom: 2px solid @accent_bg_color; }
button.zoom-indicator { min-height: 24px; padding: 0 8px; border-radius: 12px; font-size: smaller; }

popover.suggestions > contents { padding: 6px; border-radius: 18px; }
.suggestion-list { background: none; }
.suggestion-list > row { border-radius: 12px; padding: 6px 10px; }
.suggestion-list > row:selected { background-color: alpha(@accent_bg_color, 0.16); }
.suggestion-list > row .material-icon { color: alpha(@window_fg_color, 0.6); }
.suggestion-detail { font-size: smaller; color: alpha(@window_fg_color, 0.6); }
.tab-strip { min-height: 46px; }
.tab-strip-row { padding: 0 8px; }
.tab-chip {
  border-radius: 10px;
  background-color: alpha(@window_fg_color, 0.05);
  padding: 0 2px 0 0;
}
.tab-chip > button.tab-chip-select { padding: 4px 6px 4px 10px; border-radius: 10px; }
.tab-chip > button.tab-chip-close { min-width: 24px; min-height: 24px; padding: 0; }
.tab-chip.selected {
  background-color: alpha(@accent_bg_color, 0.16);
  box-shadow: inset 0 0 0 1px alpha(@accent_color, 0.45);
}
.tab-chip.selected label { color: @accent_color; }

.start-page .compass { color: @accent_color; }
.start-title { font-size: 28px; font-weight: 400; }
.search-field {
  border: 1px solid alpha(@window_fg_color, 0.28);
  border-radius: 20px;
  padding: 0 8px 0 14px;
  min-height: 50px;
  background-color: @view_bg_color;
}
.search-field:focus-within { border-color: @accent_color; box-shadow: inset 0 0 0 1px @accent_color; }
.search-field .material-icon { color: alpha(@window_fg_color, 0.6); }
button.quick-link {
  border-radius: 8px;
  padding: 6px 16px;
  border: 1px solid alpha(@window_fg_color, 0.2);
  background-color: transparent;
}
button.quick-link:hover { background-color: alpha(@window_fg_color, 0.06); }

.reader-panel { background-color: @view_bg_color; }
.reader-header { padding: 6px 8px 6px 20px; border-bottom: 1px solid alpha(@window_fg_color, 0.1); }
.reader-title { font-weight: 600; font-size: 16px; }
.reader-text { font-size: 19px; line-height: 1.55; }

.modal-scrim { background-color: alpha(black, 0.32); }
.sheet {
  /* A raised surface: lighter than the window in the dark style, the same in the light one. */
  background-color: @dialog_bg_color;
  border-radius: 26px 26px 0 0;
  box-shadow: 0 -2px 16px alpha(black, 0.18);
}
.sheet-handle {
  min-width: 32px; min-height: 4px; border-radius: 2px;
  background-color: alpha(@window_fg_color, 0.3);
  margin: 10px 0 4px 0;
}
.sheet-title { font-size: 20px; font-weight: 500; }
.tab-panel-list { background: none; }
.tab-panel-list > row { border-radius: 14px; margin: 2px 10px; padding: 6px 4px 6px 12px; }
.tab-panel-list > row:selected { background-color: alpha(@accent_bg_color, 0.16); }
.tab-panel-list > row:selected .tab-row-title { color: @accent_color; }

.dialog-card {
  background-color: @dialog_bg_color;
  border-radius: 28px;
  padding: 24px;
  box-shadow: 0 6px 28px alpha(black, 0.28);
}
.dialog-title { font-size: 22px; }

.download-progress { margin: 12px; }
.download-card {
  background-color: @window_bg_color;
  border-radius: 14px;
  padding: 10px 14px;
  min-width: 260px;
  box-shadow: 0 2px 10px alpha(black, 0.22);
}

.full-page { background-color: @window_bg_color; }
.full-page-header { padding: 6px; border-bottom: 1px solid alpha(@window_fg_color, 0.1); }
.full-page-title { font-size: 18px; font-weight: 500; }
)css";

}  // namespace

// Hands over the string literal itself, which has static storage, so the installer may keep the
// pointer for the life of the program.
void installBrowserStyle() {
    installStyleSheetOnce(kStyle);
}

}  // namespace quillfern
