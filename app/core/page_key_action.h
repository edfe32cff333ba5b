#pragma once

#include "core/key_event.h"

namespace quillfern {

enum class PageKeyAction { none, zoomIn, zoomOut, zoomReset, inspect };

// The keys of the page shown, beside the window's shortcuts: Ctrl+Plus (or Ctrl+=), Ctrl+Minus
// and Ctrl+0 zoom, whatever Shift does, since plus needs it on many layouts; F12 alone and
// Ctrl+Shift+I open the web inspector. Nothing with Alt. `event.key` is the key's character in
// lower case, read as desktop accelerators read it (a Latin one where the layout has one).
PageKeyAction pageKeyAction(const KeyEvent& event);

}  // namespace quillfern
