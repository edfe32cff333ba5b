#pragma once

#include <gtest/gtest.h>

#include "core/browser_home_state.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"

namespace quillfern::test {

// A window state over in-memory ports, counting its change notifications.
struct TestWindow {
    explicit TestWindow(PreferenceStore& preferences)
        : state(HomeServices{.preferences = preferences,
                             .secureStore = secureStore,
                             .clock = clock,
                             .random = random}) {
        state.changed.connect([this] { ++changes; });
    }

    // Takes over what the store holds, as the window's start does; until then every persist
    // waits. The change count starts again from zero.
    void takeOverStore() {
        runTask(state.restore());
        changes = 0;
    }

    MemorySecureStore secureStore;
    ManualClock clock;
    CountingRandomSource random;
    BrowserHomeState state;
    int changes = 0;
};

// A window that has taken over an empty store.
class HomeFixture : public ::testing::Test {
  protected:
    HomeFixture() { window.takeOverStore(); }

    MemoryPreferenceStore store;
    TestWindow window{store};
    BrowserHomeState& state = window.state;
    int& changes = window.changes;
};

}  // namespace quillfern::test
