/*
 * Runs named start-up checks in sequence and turns each failure into a logged warning, so the
 * later checks still run.
 */
#include "platform/facility_checks.h"

#include <glib.h>

#include <exception>
#include <utility>

namespace quillfern {
namespace {

constexpr const char* kBuildManifest = "CMakeLists.txt";

void logFailure(const std::string& facility, const char* what) {
    g_warning(
        "`%s` threw an error: %s. The app may not function as expected until you remove "
        "this plugin from %s",
        facility.c_str(), what, kBuildManifest);
}

}  // namespace

Task<void> runFacilityChecks(std::vector<FacilityCheck> checks) {
    for (auto& [name, check] : checks) {
        try {
            // Awaited one at a time, so the checks never overlap and their warnings follow the
            // order of the list.
            co_await check();
        } catch (const std::exception& error) {
            logFailure(name, error.what());
        } catch (...) {
            // An exception not derived from std::exception still yields a warning, with a fixed
            // text in place of its message.
            logFailure(name, "unknown exception");
        }
    }
}

Task<void> runStartupFacilityChecks(std::function<Task<void>()> webView,
                                    std::function<Task<void>()> documents,
                                    std::function<Task<void>()> preferenceStore) {
    std::vector<FacilityCheck> checks;
    checks.push_back({"WebView", std::move(webView)});
    checks.push_back({"Documents", std::move(documents)});
    checks.push_back({"PreferenceStore", std::move(preferenceStore)});
    return runFacilityChecks(std::move(checks));
}

}  // namespace quillfern
