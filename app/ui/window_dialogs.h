#pragma once

#include <sigc++/signal.h>

#include "core/dialogs.h"
#include "ui/window_layers.h"

namespace quillfern {

class DialogLayer;

// Asks the window's modal questions as dialogs drawn over the window.
class WindowDialogs : public Dialogs {
  public:
    explicit WindowDialogs(WindowLayers& layers) : _layers(layers) {}

    Task<std::optional<DialogAnswer>> ask(DialogRequest request) override;

    // Emitted with each dialog as it appears; lets tests answer it.
    sigc::signal<void(DialogLayer&)> shown;

  private:
    WindowLayers& _layers;
};

}  // namespace quillfern
