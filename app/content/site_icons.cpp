#include "content/site_icons.h"

#include <glibmm/main.h>

#include "async/g_error_ptr.h"
#include "async/gio_call.h"
#include "async/spawn.h"

namespace quillfern {

namespace {

// Enough to fill a list page quickly without crowding out the pages' own loads.
constexpr int kAskedAtOnce = 4;
// How often, and how far apart, a page whose icon just changed is asked again while the
// database has not got the icon ready.
constexpr int kSettlingAnswers = 10;
constexpr unsigned kSettlingDelayMs = 200;

}  // namespace

SiteIcons::SiteIcons(WebKitNetworkSession* profileSession) {
    if (profileSession == nullptr) {
        return;
    }
    WebKitWebsiteDataManager* data =
        webkit_network_session_get_website_data_manager(profileSession);
    WebKitFaviconDatabase* database = webkit_website_data_manager_get_favicon_database(data);
    if (database == nullptr) {
        return;
    }
    _database = GObjectPtr<WebKitFaviconDatabase>::retain(database);
    _iconChanged = std::make_unique<SignalConnection>(database, "favicon-changed",
                                                      G_CALLBACK(&SiteIcons::onIconChanged), this);
}

SiteIcons::~SiteIcons() {
    _cancellable.cancel();
}

Glib::RefPtr<Gdk::Texture> SiteIcons::icon(const std::string& url) {
    if (_database && _cache.startLookup(url)) {
        _waiting.push_back(url);
        askNext();
    }
    return _cache.icon(url).value_or(nullptr);
}

void SiteIcons::onIconChanged(WebKitFaviconDatabase*, const char* pageUri, const char*,
                              gpointer self) {
    auto* icons = static_cast<SiteIcons*>(self);
    if (pageUri != nullptr) {
        icons->_settling[pageUri] = kSettlingAnswers;
        icons->askAgain(pageUri);
    }
}

// Asked again when a view next wants it, which `changed` prompts.
void SiteIcons::askAgain(const std::string& url) {
    _cache.forget(url);
    announce();
}

void SiteIcons::askNext() {
    while (_asking < kAskedAtOnce && !_waiting.empty()) {
        ++_asking;
        spawn(ask(std::move(_waiting.front())), "asking for a site icon");
        _waiting.pop_front();
    }
}

Task<void> SiteIcons::ask(std::string url) {
    LifetimeWatch watch = _lifetime.watch();
    WebKitFaviconDatabase* database = _database.get();
    GCancellable* cancellable = _cancellable.get();
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        webkit_favicon_database_get_favicon(database, url.c_str(), cancellable, done, data);
    });
    if (!watch.alive()) {
        co_return;
    }
    --_asking;
    // A page the database has no icon for is an answer too: not found, or not known yet.
    GErrorPtr error;
    GdkTexture* texture =
        webkit_favicon_database_get_favicon_finish(database, result.get(), error.out());
    _cache.found(url, texture != nullptr ? std::optional(Glib::wrap(texture)) : std::nullopt);
    if (texture != nullptr) {
        _settling.erase(url);
        announce();
    } else if (auto settling = _settling.find(url); settling != _settling.end()) {
        // The database tells of a new icon a little before it gives it out: ask again soon.
        if (--settling->second <= 0) {
            _settling.erase(settling);
        } else {
            Glib::signal_timeout().connect_once(
                [this, url, watch = _lifetime.watch()] {
                    if (watch.alive()) {
                        askAgain(url);
                    }
                },
                kSettlingDelayMs);
        }
    }
    askNext();
}

void SiteIcons::announce() {
    if (std::exchange(_announcing, true)) {
        return;
    }
    Glib::signal_idle().connect_once(
        [this, watch = _lifetime.watch()] {
            if (watch.alive()) {
                _announcing = false;
                changed.emit();
            }
        },
        Glib::PRIORITY_DEFAULT_IDLE);
}

}  // namespace quillfern
