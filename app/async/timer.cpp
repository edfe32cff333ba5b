/*
 * Both functions await a single-use TimerAwaiter. It checks the cancellable before suspending,
 * then schedules a timeout or idle source and connects to the cancellable. Whichever comes first,
 * firing or cancelling, ends with onFire resuming the coroutine from a main-loop dispatch, and
 * await_resume throws Cancelled if a cancellation was seen.
 */
#include "async/timer.h"

#include <coroutine>

#include "async/cancelled.h"

namespace quillfern {
namespace {

// Waits for a main-loop source; a cancellation swaps the timer for an idle source, so that the
// coroutine is never resumed from inside the cancellable's signal emission.
class TimerAwaiter {
public:
    TimerAwaiter(guint delayMs, GCancellable* cancellable)
        : _delayMs(delayMs), _cancellable(cancellable) {}
    TimerAwaiter(const TimerAwaiter&) = delete;
    TimerAwaiter& operator=(const TimerAwaiter&) = delete;
    ~TimerAwaiter() {
        if (_source != 0) {
            g_source_remove(_source);
        }
        disconnect();
    }

    bool await_ready() {
        // A cancellable that is already cancelled skips suspension entirely, and await_resume
        // throws at once.
        _cancelled = _cancellable != nullptr && g_cancellable_is_cancelled(_cancellable);
        return _cancelled;
    }
    void await_suspend(std::coroutine_handle<> awaiting) {
        _awaiting = awaiting;
        _source = _delayMs == 0 ? g_idle_add(&TimerAwaiter::onFire, this)
                                : g_timeout_add(_delayMs, &TimerAwaiter::onFire, this);
        if (_cancellable != nullptr) {
            // Connected after the source is added, because g_cancellable_connect runs the handler
            // immediately when the cancellable is already cancelled, and onCancel needs a source
            // to replace.
            _handler = g_cancellable_connect(_cancellable, G_CALLBACK(&TimerAwaiter::onCancel),
                                             this, nullptr);
        }
    }
    void await_resume() const {
        if (_cancelled) {
            throw Cancelled();
        }
    }

private:
    static gboolean onFire(gpointer data) {
        auto* self = static_cast<TimerAwaiter*>(data);
        self->_source = 0;
        // Disconnecting here keeps a later cancellation of the same cancellable from reaching this
        // awaiter, whose frame is about to resume and end.
        self->disconnect();
        self->_awaiting.resume();
        return G_SOURCE_REMOVE;
    }
    static void onCancel(GCancellable*, gpointer data) {
        auto* self = static_cast<TimerAwaiter*>(data);
        if (self->_cancelled) {
            return;
        }
        self->_cancelled = true;
        g_source_remove(self->_source);
        self->_source = g_idle_add(&TimerAwaiter::onFire, self);
    }
    void disconnect() {
        if (_handler != 0) {
            g_cancellable_disconnect(_cancellable, _handler);
            _handler = 0;
        }
    }

    guint _delayMs;
    GCancellable* _cancellable;
    std::coroutine_handle<> _awaiting;
    guint _source = 0;
    gulong _handler = 0;
    bool _cancelled = false;
};

}  // namespace

Task<void> sleepFor(std::chrono::milliseconds delay, GCancellable* cancellable) {
    co_await TimerAwaiter(static_cast<guint>(delay.count()), cancellable);
}

Task<void> yieldToMainLoop() { co_await TimerAwaiter(0, nullptr); }

}  // namespace quillfern
