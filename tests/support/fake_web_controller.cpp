#include "support/fake_web_controller.h"

#include <stdexcept>

#include "async/timer.h"

namespace quillfern::test {

// Each call answers on a later turn of the main loop, as the engine does.

Task<std::optional<std::string>> FakeWebController::title() {
    co_await yieldToMainLoop();
    co_return pageTitle;
}

Task<void> FakeWebController::loadUrl(std::string url) {
    loadedUrls.push_back(std::move(url));
    co_await yieldToMainLoop();
    if (loadFailure) {
        throw std::runtime_error(*loadFailure);
    }
}

Task<void> FakeWebController::reload() {
    ++reloads;
    co_await yieldToMainLoop();
}

Task<void> FakeWebController::reloadBypassingCache() {
    ++uncachedReloads;
    co_await yieldToMainLoop();
}

Task<void> FakeWebController::stopLoading() {
    ++stops;
    co_await yieldToMainLoop();
}

Task<bool> FakeWebController::canGoBack() {
    co_await yieldToMainLoop();
    co_return backPossible;
}

Task<void> FakeWebController::goBack() {
    ++backs;
    co_await yieldToMainLoop();
}

Task<bool> FakeWebController::canGoForward() {
    co_await yieldToMainLoop();
    co_return forwardPossible;
}

Task<void> FakeWebController::goForward() {
    ++forwards;
    co_await yieldToMainLoop();
}

Task<void> FakeWebController::setContentMode(ContentMode mode) {
    contentModes.push_back(mode);
    co_await yieldToMainLoop();
}

Task<void> FakeWebController::findAll(std::string text) {
    searches.push_back(std::move(text));
    co_await yieldToMainLoop();
}

Task<std::optional<std::string>> FakeWebController::runScript(std::string source) {
    scripts.push_back(std::move(source));
    co_await yieldToMainLoop();
    co_return scriptResult;
}

Task<std::optional<std::vector<std::byte>>> FakeWebController::createPdf() {
    co_await yieldToMainLoop();
    co_return pdf;
}

}  // namespace quillfern::test
