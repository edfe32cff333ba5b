#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "account/browser_account_service.h"
#include "sync/browser_light_sync.h"

namespace quillfern {

// What the window hands the profile page each time it opens it.
struct BrowserProfilePageFields {
    BrowserAccountService& account;
    BrowserLightSync& sync;
    // The window's text lookup by catalogue key.
    std::function<std::string(std::string_view key)> t;
    // The window's language code, such as "en", "ja" or "zh-Hant".
    std::string language;
    // Opens a web address in the current tab.
    std::function<void(std::string url)> navigate;
};

}  // namespace quillfern
