#pragma once

#include <optional>
#include <vector>

#include "core/dialogs.h"

namespace quillfern::test {

// Answers every question with `answer` at once and keeps the questions asked.
class ScriptedDialogs : public Dialogs {
  public:
    std::optional<DialogAnswer> answer;
    std::vector<DialogRequest> asked;

    Task<std::optional<DialogAnswer>> ask(DialogRequest request) override {
        asked.push_back(std::move(request));
        co_return answer;
    }
};

}  // namespace quillfern::test
