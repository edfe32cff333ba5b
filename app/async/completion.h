#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern {

// A value that arrives later through a callback (a dialog's answer, a signal), awaited by any
// number of coroutines. Copies share the same slot: hand one to the callback, await others. The
// first `complete` or `fail` wins and resumes every waiter, each with its own copy of the value;
// later ones are ignored. A Completion dropped unanswered never resumes its waiters, so callers
// keep the answering side alive until it answers.
template <typename T>
class Completion {
  public:
    Completion() : _state(std::make_shared<State>()) {}

    void complete(T value) const {
        if (_state->done) {
            return;
        }
        _state->value.emplace(std::move(value));
        finish();
    }
    void fail(std::exception_ptr error) const {
        if (_state->done) {
            return;
        }
        _state->error = std::move(error);
        finish();
    }
    bool isDone() const { return _state->done; }

    bool await_ready() const noexcept { return _state->done; }
    void await_suspend(std::coroutine_handle<> awaiting) const {
        _state->awaiting.push_back(awaiting);
    }
    T await_resume() const {
        if (_state->error) {
            std::rethrow_exception(_state->error);
        }
        return *_state->value;
    }

  private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> awaiting;
        bool done = false;
    };

    void finish() const {
        _state->done = true;
        // Taken first: a waiter resumed here may drop the last other copy of this slot.
        std::shared_ptr<State> state = _state;
        for (std::coroutine_handle<> awaiting : std::exchange(state->awaiting, {})) {
            awaiting.resume();
        }
    }

    std::shared_ptr<State> _state;
};

}  // namespace quillfern
