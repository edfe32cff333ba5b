#pragma once

#include <optional>
#include <string>

#include "async/task.h"

namespace quillfern {

// A modal question: a title, a body, optionally one text field, and two buttons.
struct DialogRequest {
    std::string title;
    std::string body;
    // Present: the dialog shows a text field starting with this text.
    std::optional<std::string> field;
    std::string fieldHint;
    // The plain button's label; "" for no plain button.
    std::string plainButton;
    // The filled (emphasised) button's label.
    std::string filledButton;
};

enum class DialogButton { plain, filled };

struct DialogAnswer {
    DialogButton button = DialogButton::filled;
    // The text field's text when the button was pressed; "" without a field.
    std::string text;
};

// Asks the user modal questions. A dismissal (Escape, a click outside) answers none.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual Task<std::optional<DialogAnswer>> ask(DialogRequest request) = 0;
};

}  // namespace quillfern
