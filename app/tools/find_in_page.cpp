#include "tools/find_in_page.h"

namespace quillfern {

Task<void> findInPage(BrowserHomeState& state, Dialogs& dialogs) {
    // Named first: see the co_await rule in async/task.h.
    DialogRequest request{
        .title = state.t("ui_find_in_page"), .field = "", .filledButton = state.t("ui_ok")};
    auto answer = co_await dialogs.ask(std::move(request));
    if (!answer || answer->text.empty()) {
        co_return;
    }
    // Read only now: the page may have changed while the dialog was open.
    std::shared_ptr<WebController> controller = state.webController;
    if (!controller) {
        co_return;
    }
    // Passed as typed: matching rules (case, spaces) are the engine's.
    std::string text = std::move(answer->text);
    co_await controller->findAll(std::move(text));
}

}  // namespace quillfern
