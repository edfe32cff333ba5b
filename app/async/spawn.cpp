/*
 * Wraps a task in a coroutine that runs at once and destroys its own frame when it ends. That
 * coroutine awaits the task and turns every exception the task ends with into a log line, so
 * nothing reaches the caller of spawn.
 */
#include "async/spawn.h"

#include <glib.h>

#include <exception>

#include "async/cancelled.h"

namespace quillfern {
namespace {

// A coroutine that starts at once and frees itself when it ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
};

// Takes the task and the label by value, so both live in the detached frame until it ends.
Detached runDetached(Task<void> task, std::string what) {
    try {
        co_await std::move(task);
    } catch (const Cancelled&) {
        g_debug("%s was cancelled", what.c_str());
    } catch (const std::exception& error) {
        g_warning("%s failed: %s", what.c_str(), error.what());
    } catch (...) {
        g_warning("%s failed with an unknown exception", what.c_str());
    }
}

}  // namespace

void spawn(Task<void> task, std::string what) { runDetached(std::move(task), std::move(what)); }

}  // namespace quillfern
