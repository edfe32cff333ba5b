#pragma once

namespace quillfern {

// Where a link opens.
enum class LinkTarget {
    // The page's own tab, as asked.
    ThisTab,
    // A new tab at the end of the strip; the current tab stays current.
    NewTabBehind,
    // A new tab at the end of the strip, made current.
    NewTabInFront,
    // Nowhere: a page that asks for a window without the user's doing.
    Nowhere,
};

// How a navigation came about, as the engine tells it.
struct LinkActivation {
    // The page asks for a window of its own: a link with a target of "_blank" or a name no
    // frame has, or a script's window.open.
    bool newWindow = false;
    // The user activated a link (with the mouse or a key), rather than a form, a script, a
    // redirect or a reload moving the page.
    bool linkClicked = false;
    // It comes from something the user did (a click, a key), not from a script on its own.
    bool userGesture = false;
    // The mouse button that activated it: 1 primary, 2 middle, 3 secondary, 0 none.
    unsigned mouseButton = 0;
    bool control = false;
    bool shift = false;
};

// What browsers do: the middle button or Ctrl on a link opens it in a new tab behind the
// current one, with Shift as well in front; a page's request for a window opens a tab in
// front when the user asked for it and nothing when a script asked on its own.
LinkTarget linkTarget(const LinkActivation& activation);

}  // namespace quillfern
