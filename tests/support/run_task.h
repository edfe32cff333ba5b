#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "async/task.h"

namespace quillfern::test {

bool iterateUntilImpl(bool (*done)(void*), void* context, std::chrono::milliseconds timeout);

// Runs the default main context until `done()` is true or `timeout` passes; false on time-out.
template <typename Done>
bool iterateUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return iterateUntilImpl([](void* c) { return static_cast<bool>((*static_cast<Done*>(c))()); },
                            &done, timeout);
}

// Starts `task` at once; its frame frees itself when it ends.
void startDetached(Task<void> task);

// Drives the main loop until `task` finishes, then gives its result or rethrows its exception.
// Throws std::runtime_error when it does not finish within `timeout`.
template <typename T>
T runTask(Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
        bool finished = false;
    };
    auto outcome = std::make_shared<Outcome>();
    startDetached([](Task<T> inner, std::shared_ptr<Outcome> out) -> Task<void> {
        try {
            out->value.emplace(co_await std::move(inner));
        } catch (...) {
            out->error = std::current_exception();
        }
        out->finished = true;
    }(std::move(task), outcome));
    if (!iterateUntil([&] { return outcome->finished; }, timeout)) {
        throw std::runtime_error("task did not finish in time");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    return std::move(*outcome->value);
}

inline void runTask(Task<void> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    runTask(
        [](Task<void> inner) -> Task<bool> {
            co_await std::move(inner);
            co_return true;
        }(std::move(task)),
        timeout);
}

}  // namespace quillfern::test
