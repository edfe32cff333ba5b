/*
 * Carries the window's browser commands to one view held weakly. Each call locks the weak pointer
 * and acts on the engine view while it exists; otherwise it does nothing or answers none or false.
 * Commands that leave the page dismiss a pending script dialog first. Asynchronous queries release
 * the view before they wait.
 */
#include "content/web_kit_controller.h"

#include "content/pdf_printer.h"
#include "content/user_agent.h"

namespace quillfern {
namespace {

// Maps a content mode to the user agent to set; null restores the engine's default agent.
const char* userAgentFor(ContentMode mode) {
    switch (mode) {
        case ContentMode::desktop:
            return kDesktopUserAgent;
        case ContentMode::mobile:
            return kMobileUserAgent;
        case ContentMode::recommended:
            break;
    }
    return nullptr;  // the engine's own
}

}  // namespace

WebKitWebView* WebKitController::engine() const {
    auto view = _view.lock();
    return view ? view->engine() : nullptr;
}

WebKitWebView* WebKitController::engineToNavigate() const {
    auto view = _view.lock();
    if (!view) {
        return nullptr;
    }
    // Dismissing first gives the page its answer before the navigation that the caller starts
    // next.
    view->dismissPendingDialog();
    return view->engine();
}

Task<std::optional<std::string>> WebKitController::title() {
    auto view = _view.lock();
    if (!view) {
        co_return std::nullopt;
    }
    // The view's own coroutine holds what it needs; holding the view here would keep it alive
    // past its tab.
    auto title = view->pageTitle();
    view.reset();
    co_return co_await std::move(title);
}

Task<void> WebKitController::loadUrl(std::string url) {
    if (auto view = _view.lock()) {
        // Unlike the other commands, loading goes through the view rather than straight to the
        // engine view.
        view->load(url);
    }
    co_return;
}

Task<void> WebKitController::reload() {
    if (auto* engine = engineToNavigate()) {
        webkit_web_view_reload(engine);
    }
    co_return;
}

Task<void> WebKitController::reloadBypassingCache() {
    if (auto* engine = engineToNavigate()) {
        webkit_web_view_reload_bypass_cache(engine);
    }
    co_return;
}

Task<void> WebKitController::stopLoading() {
    // Stopping does not leave the page, so it uses `engine` and leaves a pending dialog as it is.
    if (auto* engine = this->engine()) {
        webkit_web_view_stop_loading(engine);
    }
    co_return;
}

Task<bool> WebKitController::canGoBack() {
    auto* engine = this->engine();
    // False when the view is gone, without asking the engine.
    co_return engine != nullptr&& webkit_web_view_can_go_back(engine);
}

Task<void> WebKitController::goBack() {
    if (auto* engine = engineToNavigate()) {
        webkit_web_view_go_back(engine);
    }
    co_return;
}

Task<bool> WebKitController::canGoForward() {
    auto* engine = this->engine();
    co_return engine != nullptr&& webkit_web_view_can_go_forward(engine);
}

Task<void> WebKitController::goForward() {
    if (auto* engine = engineToNavigate()) {
        webkit_web_view_go_forward(engine);
    }
    co_return;
}

Task<void> WebKitController::setContentMode(ContentMode mode) {
    // Only the agent changes; the view keeps its other settings (privacy, blockers, media).
    // Sites see the new agent from the next request on.
    if (auto* engine = this->engine()) {
        webkit_settings_set_user_agent(webkit_web_view_get_settings(engine), userAgentFor(mode));
    }
    co_return;
}

Task<void> WebKitController::findAll(std::string text) {
    auto* engine = this->engine();
    if (engine == nullptr) {
        co_return;
    }
    auto* finder = webkit_web_view_get_find_controller(engine);
    // An empty search ends the current one and takes its highlights away.
    if (text.empty()) {
        webkit_find_controller_search_finish(finder);
        co_return;
    }
    // The engine highlights every match up to the count given; no limit of our own.
    webkit_find_controller_search(
        finder, text.c_str(),
        WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND, G_MAXUINT);
    co_return;
}

Task<std::optional<std::string>> WebKitController::runScript(std::string source) {
    auto view = _view.lock();
    if (!view) {
        co_return std::nullopt;
    }
    // As in `title`, the view is released before awaiting, so this call does not keep a tab that
    // closes meanwhile alive.
    auto result = view->runScript(std::move(source));
    view.reset();
    co_return co_await std::move(result);
}

Task<std::optional<std::vector<std::byte>>> WebKitController::createPdf() {
    auto* engine = this->engine();
    // A view that is gone gives none, the same as a failed print.
    if (engine == nullptr) {
        co_return std::nullopt;
    }
    co_return co_await printToPdf(engine);
}

}  // namespace quillfern
