#pragma once

#include <string>
#include <string_view>

#include "async/task.h"
#include "core/browser_home_state.h"
#include "core/dialogs.h"

namespace quillfern {

// The target language of the translation for an interface language: "zh-CN", "ja" or "en".
std::string translationTarget(std::string_view language);
// The confirmation that the page's address goes to Google, in Chinese, Japanese or English.
std::string translationConfirmation(std::string_view language);
// The Google Translate address that shows `pageUrl` translated into `target`.
std::string translationAddress(std::string_view target, std::string_view pageUrl);

// After the user confirms, opens the current page through Google Translate in the current tab.
// Nothing happens on the start page or in a private tab.
Task<void> translate(BrowserHomeState& state, Dialogs& dialogs);

}  // namespace quillfern
