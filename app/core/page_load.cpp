/*
 * Finished and kept loads share showPage, which in one state update ends the loading, sets the
 * tab's address and title and the address field, and may record history, then persists; a failed
 * load only ends the loading and may name the tab.
 */
#include "core/page_load.h"

#include <algorithm>

#include "async/g_uri_ptr.h"

namespace quillfern {
namespace {

// The host of an address, "" when it has none; the title of a page that gives none.
std::string hostOf(const std::string& uri) {
    GUriPtr parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr));
    // An address that does not parse has no host either.
    if (!parsed) {
        return "";
    }
    const char* host = g_uri_get_host(parsed.get());
    return host != nullptr ? host : "";
}

void recordHistory(EntryList& history, const BrowserTab& tab) {
    // The prefix test admits both http and https; private tabs leave no trace.
    if (tab.isPrivate || !tab.url.starts_with("http")) {
        return;
    }
    // Dropping every entry with the same address before inserting keeps one per address:
    // revisiting the third entry moves it to the front.
    std::erase_if(history, [&](const Entry& entry) { return entry.value("url") == tab.url; });
    history.insert(history.begin(), Entry{{"title", tab.title}, {"url", tab.url}});
}

void showPage(BrowserHomeState& state, const std::string& uri,
              const std::optional<std::string>& title, bool addToHistory) {
    state.update([&] {
        auto& tab = state.tab();
        state.loading = false;
        tab.url = uri;
        tab.title = title ? *title : hostOf(uri);
        state.address.setText(tab.url);
        if (addToHistory) {
            recordHistory(state.history, tab);
        }
    });
    state.startPersist();
}

}  // namespace

void recordFinishedLoad(BrowserHomeState& state, const std::string& uri,
                        const std::optional<std::string>& title) {
    showPage(state, uri, title, true);
}

void recordFailedLoad(BrowserHomeState& state) {
    state.update([&] {
        auto& tab = state.tab();
        state.loading = false;
        // A title already set is kept.
        if (tab.title.empty()) {
            tab.title = hostOf(tab.url);
        }
    });
}

void recordKeptPage(BrowserHomeState& state, const std::string& uri,
                    const std::optional<std::string>& title) {
    showPage(state, uri, title, false);
}

}  // namespace quillfern
