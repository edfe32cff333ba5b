/*
 * Builds the HTML page a tab shows when its load fails. reasonKey turns the network state and the
 * error category into a catalogue key, and escaped runs each piece of text through GLib markup
 * escaping. failedLoadPage assembles a fixed document whose Content Security Policy allows only
 * inline style, filling in the translated title, the reason, the address and a retry link to that
 * address. showsFailurePage keeps the page away from loads that were cancelled or interrupted.
 */
#include "content/failed_load_page.h"

#include <glib.h>

#include <array>
#include <utility>

#include "async/g_char_ptr.h"

namespace quillfern {
namespace {

// The catalogue key of the sentence that says what went wrong.
std::string_view reasonKey(const FailedLoad& failure) {
    // Categories not listed here get "ui_page_failed_other".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kReasons{{
        {"HOST_LOOKUP", "ui_page_failed_host_lookup"},
        {"CONNECT", "ui_page_failed_connect"},
        {"TIMEOUT", "ui_page_failed_timeout"},
        {"FAILED_SSL_HANDSHAKE", "ui_page_failed_secure_connection"},
        {"RESTRICTED_PORT", "ui_page_failed_restricted_port"},
    }};
    // Being offline takes precedence: a TIMEOUT with no network still gives the offline sentence.
    if (!failure.networkAvailable) {
        return "ui_page_failed_offline";
    }
    for (const auto& [category, key] : kReasons) {
        if (failure.error.category == category) {
            return key;
        }
    }
    return "ui_page_failed_other";
}

std::string escaped(std::string_view text) {
    // The length is passed explicitly, so the view does not need to be null-terminated.
    GCharPtr markup(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
    return markup.get();
}

// Light colors by default, with a dark set under prefers-color-scheme.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light dark; }
body { font: 15px/1.5 system-ui, sans-serif; margin: 0; padding: 12vh 24px;
       color: #1d1b20; background: #fef7ff; }
main { max-width: 560px; margin: 0 auto; }
h1 { font-size: 22px; font-weight: 600; margin: 0 0 12px; }
p.address { color: #49454f; overflow-wrap: anywhere; }
a.retry { display: inline-block; margin-top: 16px; padding: 8px 20px; border-radius: 20px;
          background: #6750a4; color: #fff; text-decoration: none; }
@media (prefers-color-scheme: dark) {
  body { color: #e6e0e9; background: #141218; }
  p.address { color: #cac4d0; }
  a.retry { background: #d0bcff; color: #381e72; }
}
)";

}  // namespace

bool showsFailurePage(const LoadError& error) {
    // The category names come from loadErrorFrom.
    return error.category != "CANCELLED" && error.category != "FRAME_LOAD_INTERRUPTED";
}

std::string failedLoadPage(const FailedLoad& failure,
                           const std::function<std::string(std::string_view)>& t) {
    std::string title = escaped(t("ui_page_failed"));
    // default-src 'none' blocks scripts, images and every other fetch; style-src 'unsafe-inline'
    // lets the style element below apply.
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
        "'none'; style-src 'unsafe-inline'\">"
        "<meta name=\"viewport\" content=\"width=device-width\"><title>";
    html += title;
    html += "</title><style>";
    html += kStyle;
    html += "</style></head><body><main><h1>";
    html += title;
    html += "</h1><p class=\"reason\">";
    // The title, reason, address and button text all pass through escaped, since the address comes
    // from outside and translations may contain markup characters.
    html += escaped(t(reasonKey(failure)));
    html += "</p><p class=\"address\">";
    html += escaped(failure.address);
    html += "</p><a class=\"retry\" href=\"";
    html += escaped(failure.address);
    html += "\">";
    html += escaped(t("ui_try_again"));
    html += "</a></main></body></html>";
    return html;
}

}  // namespace quillfern
