/*
 * Runs each pushed page as a coroutine waiting on one `Completion`, which the back control, the
 * layer's close or `closeTop` completes.
 */
#include "ui/page_stack.h"

#include "async/completion.h"
#include "async/timer.h"
#include "ui/full_page.h"

namespace quillfern {

Task<void> PageStack::push(std::string title, Gtk::Widget& content) {
    Completion<bool> closed;
    FullPage page(title, _t("ui_back"), content, [closed] { closed.complete(true); });
    _layers.push(page, [closed] { closed.complete(true); });
    // The outer handler is saved and restored, so nested pushes unwind newest first.
    auto previous = std::exchange(_closeTop, [closed] { closed.complete(true); });
    co_await closed;
    _layers.remove(page);
    _closeTop = std::move(previous);
    co_await yieldToMainLoop();
}

void PageStack::closeTop() {
    if (_closeTop) {
        _closeTop();
    }
}

}  // namespace quillfern
