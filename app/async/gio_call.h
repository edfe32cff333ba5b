#pragma once

#include <gio/gio.h>

#include <coroutine>
#include <utility>

#include "async/g_object_ptr.h"

namespace quillfern {

// Awaits one GIO-style asynchronous call. `start` receives the callback and its user data and
// must begin the call with them; awaiting gives the GAsyncResult to pass to the matching
// `_finish` function:
//
//   auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
//       g_file_read_async(file, G_PRIORITY_DEFAULT, cancellable, done, data);
//   });
//   g_file_read_finish(file, result.get(), error.out());
//
// If the awaiting coroutine is destroyed first, the late result is dropped safely. Pass a
// cancellable to the call so that such a call also ends early.
template <typename Start>
class GioCall {
public:
    explicit GioCall(Start start) : _start(std::move(start)) {}
    GioCall(GioCall&& other) noexcept
        : _start(std::move(other._start)), _state(std::exchange(other._state, nullptr)) {}
    GioCall(const GioCall&) = delete;
    GioCall& operator=(const GioCall&) = delete;
    GioCall& operator=(GioCall&&) = delete;
    ~GioCall() {
        if (_state == nullptr) {
            return;
        }
        if (_state->finished) {
            delete _state;
        } else {
            _state->orphaned = true;  // the callback frees it
        }
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        _state = new State{awaiting};
        _start(&GioCall::onReady, _state);
    }
    GObjectPtr<GAsyncResult> await_resume() { return std::move(_state->result); }

private:
    struct State {
        std::coroutine_handle<> awaiting;
        GObjectPtr<GAsyncResult> result;
        bool finished = false;
        bool orphaned = false;
    };

    static void onReady(GObject*, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (state->orphaned) {
            delete state;
            return;
        }
        state->finished = true;
        state->result = GObjectPtr<GAsyncResult>::retain(result);
        state->awaiting.resume();
    }

    Start _start;
    State* _state = nullptr;
};

template <typename Start>
GioCall<Start> gioCall(Start start) {
    return GioCall<Start>(std::move(start));
}

}  // namespace quillfern
