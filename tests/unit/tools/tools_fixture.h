#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/browser_home_state.h"
#include "support/counting_random_source.h"
#include "support/fake_web_controller.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/recording_notices.h"
#include "support/scripted_dialogs.h"

namespace quillfern::test {

// A window state over in-memory services, its text lookup marking every key ("ui_ok" ->
// "T:ui_ok"), with a fake web view controller at hand for the current page.
class ToolsFixture : public ::testing::Test {
  protected:
    ToolsFixture() {
        state.setEnvironment(HomeEnvironment{.t = &ToolsFixture::t, .language = "en"});
    }

    // Lets what the test started (stores, restore) end before the state goes away.
    void TearDown() override {
        for (int turn = 0; turn < 200 && g_main_context_iteration(nullptr, FALSE); ++turn) {
        }
    }

    static std::string t(std::string_view key) { return "T:" + std::string(key); }

    // Puts `url` in the current tab with the fake controller as its web view's.
    void showPage(const std::string& url, bool isPrivate = false) {
        if (isPrivate) {
            state.newTab(true);
        }
        state.update([&] {
            state.tab().url = url;
            state.tab().title = "Title of " + url;
            state.webController = controller;
        });
    }

    MemoryPreferenceStore preferences;
    MemorySecureStore secureStore;
    ManualClock clock;
    CountingRandomSource random;
    BrowserHomeState state{HomeServices{
        .preferences = preferences, .secureStore = secureStore, .clock = clock, .random = random}};
    std::shared_ptr<FakeWebController> controller = std::make_shared<FakeWebController>();
    ScriptedDialogs dialogs;
    RecordingNotices notices;
};

}  // namespace quillfern::test
