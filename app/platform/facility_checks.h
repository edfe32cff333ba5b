#pragma once

#include <functional>
#include <string>
#include <vector>

#include "async/task.h"

namespace quillfern {

// One facility the browser needs before its window starts, and a step that makes sure it is
// usable (throwing when it is not).
struct FacilityCheck {
    std::string name;
    std::function<Task<void>()> check;
};

// Runs the checks one after another. A check that throws does not stop the others: it logs
// one warning, "`<name>` threw an error: <what>. The app may not function as expected until
// you remove this plugin from CMakeLists.txt".
Task<void> runFacilityChecks(std::vector<FacilityCheck> checks);

// The start-up checks in their order: the web view engine (`WebView`), the documents folder
// (`Documents`) and the preference store (`PreferenceStore`).
Task<void> runStartupFacilityChecks(std::function<Task<void>()> webView,
                                    std::function<Task<void>()> documents,
                                    std::function<Task<void>()> preferenceStore);

}  // namespace quillfern
