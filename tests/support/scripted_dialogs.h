#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "core/dialogs.h"

namespace quillfern::test {

// Answers each question at once with the next of `answers`, and with `answer` once they have
// run out; keeps the questions asked.
class ScriptedDialogs : public Dialogs {
  public:
    std::deque<std::optional<DialogAnswer>> answers;
    std::optional<DialogAnswer> answer;
    std::vector<DialogRequest> asked;

    Task<std::optional<DialogAnswer>> ask(DialogRequest request) override {
        asked.push_back(std::move(request));
        if (answers.empty()) {
            co_return answer;
        }
        auto next = std::move(answers.front());
        answers.pop_front();
        co_return next;
    }
};

}  // namespace quillfern::test
