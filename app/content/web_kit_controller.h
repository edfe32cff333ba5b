#pragma once

#include <memory>

#include "content/web_view.h"
#include "core/web_controller.h"

namespace quillfern {

// The window's controller of one web view. The window may keep it a little longer than the view
// lives (until the next view reports its own); on a view that is gone, every operation does
// nothing and the queries give none or false.
class WebKitController : public WebController {
  public:
    explicit WebKitController(std::weak_ptr<WebView> view) : _view(std::move(view)) {}

    Task<std::optional<std::string>> title() override;
    Task<void> loadUrl(std::string url) override;
    Task<void> reload() override;
    Task<void> reloadBypassingCache() override;
    Task<void> stopLoading() override;
    Task<bool> canGoBack() override;
    Task<void> goBack() override;
    Task<bool> canGoForward() override;
    Task<void> goForward() override;
    Task<void> setContentMode(ContentMode mode) override;
    Task<void> findAll(std::string text) override;
    Task<std::optional<std::string>> runScript(std::string source) override;
    Task<std::optional<std::vector<std::byte>>> createPdf() override;

  private:
    // The engine view, or null once the view is gone.
    WebKitWebView* engine() const;
    // The engine view about to be sent to another page, with the page's pending alert,
    // confirm or prompt dismissed (see WebView::load); null once the view is gone.
    WebKitWebView* engineToNavigate() const;

    std::weak_ptr<WebView> _view;
};

}  // namespace quillfern
