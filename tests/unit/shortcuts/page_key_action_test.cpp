// The zoom, web inspector and print keys of the page shown.

#include "core/page_key_action.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(PageKeyAction, ZoomsWithCtrlInspectsWithF12OrCtrlShiftIAndPrintsWithCtrlP) {
    using enum PageKeyAction;
    // Each case names the keys it stands for, which is printed when its expectation fails.
    const struct {
        const char* name;
        KeyEvent event;
        PageKeyAction expected;
    } cases[] = {
        {"Ctrl+Plus", {.key = U'+', .command = true}, zoomIn},
        {"Ctrl+Shift+Plus", {.key = U'+', .command = true, .shift = true}, zoomIn},
        {"Ctrl+=", {.key = U'=', .command = true}, zoomIn},
        {"Ctrl+Minus", {.key = U'-', .command = true}, zoomOut},
        {"Ctrl+Shift+Minus", {.key = U'_', .command = true, .shift = true}, zoomOut},
        {"Ctrl+0", {.key = U'0', .command = true}, zoomReset},
        {"F12", {.named = NamedKey::f12}, inspect},
        {"Ctrl+Shift+I", {.key = U'i', .command = true, .shift = true}, inspect},
        {"Ctrl+P", {.key = U'p', .command = true}, print},
        // Typing, and the same keys with other modifiers, stay the page's.
        {"Plus", {.key = U'+'}, none},
        {"0", {.key = U'0'}, none},
        {"Ctrl+Alt+Plus", {.key = U'+', .command = true, .alt = true}, none},
        {"Ctrl+I", {.key = U'i', .command = true}, none},
        {"P", {.key = U'p'}, none},
        {"Ctrl+Shift+P", {.key = U'p', .command = true, .shift = true}, none},
        {"Ctrl+Alt+P", {.key = U'p', .command = true, .alt = true}, none},
        {"Shift+I", {.key = U'i', .shift = true}, none},
        {"Ctrl+F12", {.command = true, .named = NamedKey::f12}, none},
        {"Shift+F12", {.shift = true, .named = NamedKey::f12}, none},
        {"Alt+F12", {.alt = true, .named = NamedKey::f12}, none},
        {"Ctrl+1", {.key = U'1', .command = true}, none},
        {"Ctrl+F5", {.command = true, .named = NamedKey::f5}, none},
    };
    // The name tells which case failed.
    for (const auto& c : cases) {
        EXPECT_EQ(pageKeyAction(c.event), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillfern
