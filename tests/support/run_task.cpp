/*
 * Drives the main loop for tests. startDetached runs a task inside a coroutine that starts at once
 * and frees itself at the end. iterateUntilImpl spins the default main context until the predicate
 * holds or a one-shot timeout fires.
 */
#include "support/run_task.h"

#include <glib.h>

namespace quillfern::test {
namespace {

struct Detached {
    struct promise_type {
        Detached get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        // An exception escaping a detached task ends the program; runTask's wrapper catches
        // everything before it gets here.
        void unhandled_exception() const noexcept { std::terminate(); }
    };
};

Detached drive(Task<void> task) { co_await std::move(task); }

}  // namespace

void startDetached(Task<void> task) { drive(std::move(task)); }

bool iterateUntilImpl(bool (*done)(void*), void* context, std::chrono::milliseconds timeout) {
    bool timedOut = false;
    guint timer = g_timeout_add(
        static_cast<guint>(timeout.count()),
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!done(context) && !timedOut) {
        g_main_context_iteration(nullptr, TRUE);
    }
    // A fired timer already removed itself by returning G_SOURCE_REMOVE, so it is removed here
    // only while still pending.
    if (!timedOut) {
        g_source_remove(timer);
    }
    return done(context);
}

}  // namespace quillfern::test
