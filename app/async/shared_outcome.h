#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace quillfern {

// The end of one operation in progress that any number of coroutines wait for: the one that
// runs the operation calls `finish` once, and every waiter resumes, failing with the
// operation's failure if it had one. Copies share the same outcome. A waiter that joins after
// the end resumes at once.
class SharedOutcome {
  public:
    SharedOutcome() : _state(std::make_shared<State>()) {}

    void finish(std::exception_ptr failure = nullptr) const {
        if (_state->done) {
            return;
        }
        _state->done = true;
        _state->failure = std::move(failure);
        // Held here: a resumed waiter may drop the last other copy.
        auto state = _state;
        for (auto waiter : std::exchange(state->waiters, {})) {
            waiter.resume();
        }
    }

    bool await_ready() const noexcept { return _state->done; }
    void await_suspend(std::coroutine_handle<> waiter) const { _state->waiters.push_back(waiter); }
    void await_resume() const {
        if (_state->failure) {
            std::rethrow_exception(_state->failure);
        }
    }

  private:
    struct State {
        bool done = false;
        std::exception_ptr failure;
        std::vector<std::coroutine_handle<>> waiters;
    };

    std::shared_ptr<State> _state;
};

}  // namespace quillfern
