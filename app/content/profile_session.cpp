#include "content/profile_session.h"

#include <glib.h>

#include <system_error>

namespace quillfern {

GObjectPtr<WebKitNetworkSession> openProfileSession(const std::filesystem::path& data,
                                                    const std::filesystem::path& cache) {
    // The engine makes its own folders when it first writes there; the cookie file is opened
    // at once, so its folder has to exist already.
    std::error_code error;
    std::filesystem::create_directories(data, error);
    if (error) {
        g_warning("Cookies kept for this session only: %s: %s", data.c_str(),
                  error.message().c_str());
    }
    auto session = GObjectPtr<WebKitNetworkSession>::adopt(
        webkit_network_session_new(data.c_str(), cache.c_str()));
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session.get());
    webkit_cookie_manager_set_persistent_storage(cookies, (data / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    webkit_website_data_manager_set_favicons_enabled(
        webkit_network_session_get_website_data_manager(session.get()), TRUE);
    return session;
}

}  // namespace quillfern
