#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "ui/window_layers.h"

namespace quillfern {

// Full pages pushed over the browser window: settings, lists, the profile. Each has a title
// bar with a back control that returns to what lay under it.
class PageStack {
  public:
    using Lookup = std::function<std::string(std::string_view key)>;

    PageStack(WindowLayers& layers, Lookup t) : _layers(layers), _t(std::move(t)) {}

    // Shows `content` under a title bar reading `title`; completes when the user goes back or
    // `close` is called. The content is destroyed after the main loop has turned.
    Task<void> push(std::string title, Gtk::Widget& content);
    // Goes back from the top page, if a pushed page is on top.
    void closeTop();

  private:
    WindowLayers& _layers;
    Lookup _t;
    std::function<void()> _closeTop;
};

}  // namespace quillfern
