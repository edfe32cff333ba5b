#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"

namespace quillfern {

// Which layout the window asks sites for: the engine's default, or a mobile or a desktop one.
enum class ContentMode { recommended, mobile, desktop };

// What the web view of the current tab can do. The page host implements it over the engine;
// the window holds the current one while that view exists. Failures are exceptions.
class WebController {
  public:
    virtual ~WebController() = default;

    // The page's title, none when the page reports none.
    virtual Task<std::optional<std::string>> title() = 0;
    // Completes when the view has accepted the request.
    virtual Task<void> loadUrl(std::string url) = 0;
    virtual Task<void> reload() = 0;
    // Reloads the page and everything in it from the network, not from the cache.
    virtual Task<void> reloadBypassingCache() = 0;
    virtual Task<void> stopLoading() = 0;
    virtual Task<bool> canGoBack() = 0;
    virtual Task<void> goBack() = 0;
    virtual Task<bool> canGoForward() = 0;
    virtual Task<void> goForward() = 0;
    virtual Task<void> setContentMode(ContentMode mode) = 0;
    // Highlights every match of `text` in the page.
    virtual Task<void> findAll(std::string text) = 0;
    // The script's value as JSON text; none when it gives no value.
    virtual Task<std::optional<std::string>> runScript(std::string source) = 0;
    // The page rendered as a PDF document; none when the engine could not render it.
    virtual Task<std::optional<std::vector<std::byte>>> createPdf() = 0;
};

}  // namespace quillfern
