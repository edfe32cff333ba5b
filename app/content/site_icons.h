#pragma once

#include <gdkmm/texture.h>
#include <sigc++/signal.h>
#include <webkit/webkit.h>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "async/cancellable.h"
#include "async/g_object_ptr.h"
#include "async/lifetime.h"
#include "async/signal_connection.h"
#include "async/task.h"
#include "core/site_icon_cache.h"

namespace quillfern {

// The icons of web pages from the engine's icon database in the profile's web data, which the
// engine fills as normal pages load. The database is asked in the background, a few pages at
// a time, and `changed` tells when answers have come in. Private pages never reach it: their
// sessions keep no icons.
class SiteIcons {
  public:
    // `profileSession` must have its icons enabled (see openProfileSession); null gives no icons.
    explicit SiteIcons(WebKitNetworkSession* profileSession);
    SiteIcons(const SiteIcons&) = delete;
    SiteIcons& operator=(const SiteIcons&) = delete;
    ~SiteIcons();

    // The icon to show for the page at `url`, null while none is known. Asks the database
    // about a page it has not asked about yet.
    Glib::RefPtr<Gdk::Texture> icon(const std::string& url);

    // Icons arrived or changed: views ask again. Emitted at most once per turn of the main loop.
    sigc::signal<void()> changed;

  private:
    static void onIconChanged(WebKitFaviconDatabase* database, const char* pageUri,
                              const char* iconUri, gpointer self);
    void askAgain(const std::string& url);
    void askNext();
    Task<void> ask(std::string url);
    void announce();

    GObjectPtr<WebKitFaviconDatabase> _database;
    std::unique_ptr<SignalConnection> _iconChanged;
    SiteIconCache<Glib::RefPtr<Gdk::Texture>> _cache;
    std::deque<std::string> _waiting;
    // Pages whose icon changed lately, with how many more times they may be asked for it.
    std::unordered_map<std::string, int> _settling;
    int _asking = 0;
    bool _announcing = false;
    Cancellable _cancellable;
    Lifetime _lifetime;
};

}  // namespace quillfern
