/*
 * Implements each fake controller call as a coroutine. The call records its request in the public
 * fields, yields one turn of the main loop, then answers from the fields the test set up. Every
 * call holds an Unanswered guard for its whole life, so `_unanswered` counts the calls started but
 * not yet finished. answeredEverything tests that count against zero. A test sets the answer
 * fields before a call and checks the recorded fields once it has driven the loop.
 */
#include "support/fake_web_controller.h"

#include <stdexcept>

#include "async/timer.h"

namespace quillfern::test {

namespace {

// Counts a call from its start until it has answered.
class Unanswered {
  public:
    // The count goes up on construction and down in the destructor. The destructor runs when the
    // coroutine frame ends, including when the body throws, as loadUrl can.
    explicit Unanswered(int& count) : _count(count) { ++_count; }
    Unanswered(const Unanswered&) = delete;
    Unanswered& operator=(const Unanswered&) = delete;
    ~Unanswered() { --_count; }

  private:
    int& _count;
};

}  // namespace

// Each call answers on a later turn of the main loop, as the engine does.

Task<std::optional<std::string>> FakeWebController::title() {
    // The answer is read after the yield, so a change to pageTitle made during that turn is what
    // the caller receives.
    Unanswered unanswered(_unanswered);
    co_await yieldToMainLoop();
    co_return pageTitle;
}

Task<void> FakeWebController::loadUrl(std::string url) {
    Unanswered unanswered(_unanswered);
    // The address is recorded before the yield and before any failure, so it is in loadedUrls even
    // when the load then throws loadFailure.
    loadedUrls.push_back(std::move(url));
    co_await yieldToMainLoop();
    if (loadFailure) {
        throw std::runtime_error(*loadFailure);
    }
}

Task<void> FakeWebController::reload() {
    Unanswered unanswered(_unanswered);
    ++reloads;
    co_await yieldToMainLoop();
}

Task<void> FakeWebController::reloadBypassingCache() {
    Unanswered unanswered(_unanswered);
    ++uncachedReloads;
    co_await yieldToMainLoop();
}

Task<void> FakeWebController::stopLoading() {
    Unanswered unanswered(_unanswered);
    ++stops;
    co_await yieldToMainLoop();
}

Task<bool> FakeWebController::canGoBack() {
    Unanswered unanswered(_unanswered);
    co_await yieldToMainLoop();
    co_return backPossible;
}

Task<void> FakeWebController::goBack() {
    Unanswered unanswered(_unanswered);
    ++backs;
    co_await yieldToMainLoop();
}

Task<bool> FakeWebController::canGoForward() {
    Unanswered unanswered(_unanswered);
    co_await yieldToMainLoop();
    co_return forwardPossible;
}

Task<void> FakeWebController::goForward() {
    Unanswered unanswered(_unanswered);
    ++forwards;
    co_await yieldToMainLoop();
}

Task<void> FakeWebController::setContentMode(ContentMode mode) {
    Unanswered unanswered(_unanswered);
    contentModes.push_back(mode);
    co_await yieldToMainLoop();
}

Task<void> FakeWebController::findAll(std::string text) {
    Unanswered unanswered(_unanswered);
    searches.push_back(std::move(text));
    co_await yieldToMainLoop();
}

Task<std::optional<std::string>> FakeWebController::runScript(std::string source) {
    Unanswered unanswered(_unanswered);
    scripts.push_back(std::move(source));
    co_await yieldToMainLoop();
    co_return scriptResult;
}

Task<std::optional<std::vector<std::byte>>> FakeWebController::createPdf() {
    Unanswered unanswered(_unanswered);
    co_await yieldToMainLoop();
    co_return pdf;
}

}  // namespace quillfern::test
