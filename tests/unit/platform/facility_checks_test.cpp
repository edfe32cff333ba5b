/*
 * Tests the facility check runner. Checks run in the order given, a failing check logs one warning
 * naming its facility while the later checks still run, and a check that throws before returning
 * its task is caught too. `recording` builds checks, and LogCapture collects the warnings.
 */
#include "platform/facility_checks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "async/timer.h"
#include "log_capture.h"
#include "support/run_task.h"

using namespace quillfern;

namespace {

// A check that records that it ran and then fails with `error`, or passes when it is empty.
std::function<Task<void>()> recording(std::vector<std::string>& ran, std::string name,
                                      std::string error = {}) {
    // `ran` is captured by reference so the test sees the record. The name and error are copied,
    // so the check does not depend on the caller's strings.
    return [&ran, name, error]() -> Task<void> {
        // Each check suspends before recording, so the expected order holds only if the runner
        // awaits each check before starting the next.
        co_await yieldToMainLoop();
        ran.push_back(name);
        if (!error.empty()) {
            throw std::runtime_error(error);
        }
    };
}

}  // namespace

TEST(FacilityChecks, AllPassingRunInOrderWithoutALogLine) {
    std::vector<std::string> ran;
    test::LogCapture log;
    test::runTask(runStartupFacilityChecks(recording(ran, "web view"), recording(ran, "documents"),
                                           recording(ran, "preferences")));
    EXPECT_EQ(ran, (std::vector<std::string>{"web view", "documents", "preferences"}));
    EXPECT_TRUE(log.warnings().empty());
}

TEST(FacilityChecks, AFailingStepLogsItsLineAndTheOthersStillRun) {
    std::vector<std::string> ran;
    test::LogCapture log;
    test::runTask(runStartupFacilityChecks(recording(ran, "web view", "no display"),
                                           recording(ran, "documents"),
                                           recording(ran, "preferences", "disk I/O error")));
    EXPECT_EQ(ran, (std::vector<std::string>{"web view", "documents", "preferences"}));
    // The warnings name the facility by argument position, not by the recording name: the first
    // check is WebView and the third is PreferenceStore.
    EXPECT_EQ(log.warnings(),
              (std::vector<std::string>{
                  "`WebView` threw an error: no display. The app may not function as expected "
                  "until you remove this plugin from CMakeLists.txt",
                  "`PreferenceStore` threw an error: disk I/O error. The app may not function as "
                  "expected until you remove this plugin from CMakeLists.txt"}));
}

TEST(FacilityChecks, AStepThatThrowsBeforeItsTaskStartsIsGuardedToo) {
    std::vector<std::string> ran;
    test::LogCapture log;
    // The lambda has no co_await, so it is a plain function that throws when called, before any
    // Task exists.
    test::runTask(runFacilityChecks({
        {"Documents", []() -> Task<void> { throw std::runtime_error("no home folder"); }},
        {"PreferenceStore", recording(ran, "preferences")},
    }));
    EXPECT_EQ(ran, std::vector<std::string>{"preferences"});
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_EQ(log.warnings()[0],
              "`Documents` threw an error: no home folder. The app may not function as expected "
              "until you remove this plugin from CMakeLists.txt");
}
