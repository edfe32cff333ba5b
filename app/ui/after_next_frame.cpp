#include "ui/after_next_frame.h"

#include <gdkmm/frameclock.h>

namespace quillfern {
namespace {

// One pending step, owned by its signal handler: disconnecting the handler frees it.
struct FrameStep {
    std::function<void()> then;
    gulong handler = 0;
};

void runOnce(GdkFrameClock* clock, gpointer data) {
    auto* step = static_cast<FrameStep*>(data);
    auto then = std::move(step->then);
    g_signal_handler_disconnect(clock, step->handler);
    then();
}

void freeStep(gpointer data, GClosure*) {
    delete static_cast<FrameStep*>(data);
}

}  // namespace

void afterNextFrame(Gtk::Widget& widget, std::function<void()> then) {
    auto clock = widget.get_frame_clock();
    if (!clock) {
        return;
    }
    widget.queue_draw();
    // gtkmm wraps no "after-paint" signal.
    auto* step = new FrameStep{.then = std::move(then)};
    step->handler = g_signal_connect_data(clock->gobj(), "after-paint", G_CALLBACK(runOnce), step,
                                          &freeStep, GConnectFlags{});
}

}  // namespace quillfern
