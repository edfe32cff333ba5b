#pragma once

#include <string>
#include <vector>

#include "core/web_controller.h"

namespace quillfern::test {

// A web view controller that records what it was asked and answers as set up.
class FakeWebController : public WebController {
  public:
    std::vector<std::string> loadedUrls;
    int reloads = 0;
    int uncachedReloads = 0;
    int stops = 0;
    int backs = 0;
    int forwards = 0;
    std::vector<ContentMode> contentModes;
    std::vector<std::string> searches;
    std::vector<std::string> scripts;

    std::optional<std::string> pageTitle;
    bool backPossible = false;
    bool forwardPossible = false;
    std::optional<std::string> scriptResult;
    std::optional<std::vector<std::byte>> pdf;
    // When set, loadUrl fails with this message after recording the address.
    std::optional<std::string> loadFailure;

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

    // Whether every call made so far has answered: what a caller does with an answer happens
    // in the same turn of the main loop, so a test can check it once this holds.
    bool answeredEverything() const { return _unanswered == 0; }

  private:
    int _unanswered = 0;
};

}  // namespace quillfern::test
