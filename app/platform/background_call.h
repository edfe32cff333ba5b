#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "async/task.h"

namespace quillfern {

namespace detail {
// Runs `work` on GLib's thread pool; the Task resumes on the calling thread's main context.
Task<void> runOnThreadPool(std::function<void()> work);
}  // namespace detail

// Runs a blocking call (file system, say) off the main loop and gives its result, or rethrows
// its exception, back on the main loop. `work` must not touch objects of the main thread.
template <typename T>
Task<T> backgroundCall(std::function<T()> work) {
    auto result = std::make_shared<std::optional<T>>();
    auto error = std::make_shared<std::exception_ptr>();
    // A named job rather than a temporary: see the co_await rule in async/task.h.
    std::function<void()> job = [work = std::move(work), result, error] {
        try {
            result->emplace(work());
        } catch (...) {
            *error = std::current_exception();
        }
    };
    co_await detail::runOnThreadPool(std::move(job));
    if (*error) {
        std::rethrow_exception(*error);
    }
    co_return std::move(**result);
}

}  // namespace quillfern
