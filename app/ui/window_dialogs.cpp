#include "ui/window_dialogs.h"

#include "async/completion.h"
#include "async/timer.h"
#include "ui/dialog_layer.h"

namespace quillfern {

Task<std::optional<DialogAnswer>> WindowDialogs::ask(DialogRequest request) {
    Completion<std::optional<DialogAnswer>> answered;
    DialogLayer layer(request, [answered](std::optional<DialogAnswer> answer) {
        answered.complete(std::move(answer));
    });
    _layers.push(layer, [&layer] { layer.dismiss(); });
    shown.emit(layer);
    auto answer = co_await answered;
    _layers.remove(layer);
    // The layer goes only after the handler that answered has returned.
    co_await yieldToMainLoop();
    co_return answer;
}

}  // namespace quillfern
