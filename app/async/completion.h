#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace quillfern {

// A value that arrives later through a callback (a dialog's answer, a signal), awaited by one
// coroutine. Copies share the same slot: hand one to the callback, await another. The first
// `complete` or `fail` wins; later ones are ignored. A Completion dropped unanswered never
// resumes its waiter, so callers keep the answering side alive until it answers.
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
    void await_suspend(std::coroutine_handle<> awaiting) const { _state->awaiting = awaiting; }
    T await_resume() const {
        if (_state->error) {
            std::rethrow_exception(_state->error);
        }
        return std::move(*_state->value);
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> awaiting;
        bool done = false;
    };

    void finish() const {
        _state->done = true;
        if (auto awaiting = std::exchange(_state->awaiting, nullptr)) {
            awaiting.resume();
        }
    }

    std::shared_ptr<State> _state;
};

}  // namespace quillfern
