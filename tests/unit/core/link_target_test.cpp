/*
 * Checks linkTarget against a table of link activations. Each case pairs the flags and mouse
 * button of one activation with where the link should open.
 */
#include "core/link_target.h"

#include <gtest/gtest.h>

using namespace quillfern;

// The table shows these rules. Without a user gesture, a request for a new window opens nowhere.
// The middle button or Ctrl means a tab behind, and Shift turns that into a tab in front. A plain
// click on a new-window link opens in front, while a middle click opens it behind. Without a
// new-window request or a clicked link, the current tab is used even with Ctrl held.
TEST(LinkTarget, FollowsWhatBrowsersDoWithButtonsModifiersAndGestures) {
    const struct {
        const char* name;
        LinkActivation activation;
        LinkTarget target;
    } cases[] = {
        {"a plain click",
         {.linkClicked = true, .userGesture = true, .mouseButton = 1},
         LinkTarget::ThisTab},
        {"a middle click",
         {.linkClicked = true, .userGesture = true, .mouseButton = 2},
         LinkTarget::NewTabBehind},
        {"Ctrl+click",
         {.linkClicked = true, .userGesture = true, .mouseButton = 1, .control = true},
         LinkTarget::NewTabBehind},
        {"Ctrl+Shift+click",
         {.linkClicked = true,
          .userGesture = true,
          .mouseButton = 1,
          .control = true,
          .shift = true},
         LinkTarget::NewTabInFront},
        {"Shift with the middle button",
         {.linkClicked = true, .userGesture = true, .mouseButton = 2, .shift = true},
         LinkTarget::NewTabInFront},
        {"Ctrl+Return on a focused link",
         {.linkClicked = true, .userGesture = true, .control = true},
         LinkTarget::NewTabBehind},
        {"a target=_blank link clicked",
         {.newWindow = true, .linkClicked = true, .userGesture = true, .mouseButton = 1},
         LinkTarget::NewTabInFront},
        {"a target=_blank link middle-clicked",
         {.newWindow = true, .linkClicked = true, .userGesture = true, .mouseButton = 2},
         LinkTarget::NewTabBehind},
        {"window.open from a click",
         {.newWindow = true, .userGesture = true},
         LinkTarget::NewTabInFront},
        {"window.open by a script alone", {.newWindow = true}, LinkTarget::Nowhere},
        {"a script's click on a _blank link",
         {.newWindow = true, .linkClicked = true},
         LinkTarget::Nowhere},
        {"a form sent with Ctrl held", {.userGesture = true, .control = true}, LinkTarget::ThisTab},
        {"a script moving the page", {}, LinkTarget::ThisTab},
    };
    for (const auto& c : cases) {
        // The case name is printed with a failure, so the failing row can be told apart from the
        // rest.
        EXPECT_EQ(linkTarget(c.activation), c.target) << c.name;
    }
}
