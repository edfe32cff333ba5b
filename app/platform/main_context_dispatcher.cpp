/*
 * Queues callbacks under a mutex and runs them on the target main context. post attaches an idle
 * source only when none is pending. drain takes the whole queue at once and clears that flag.
 */
#include "platform/main_context_dispatcher.h"

#include <deque>
#include <mutex>
#include <utility>

namespace quillfern {

// One idle source drains the whole queue, so callbacks keep their order whatever GLib does
// with the order of sources of equal priority.
struct MainContextDispatcher::Queue {
    explicit Queue(GMainContext* target) : context(target) {}
    ~Queue() { g_main_context_unref(context); }

    GMainContext* context;
    std::mutex mutex;
    std::deque<std::function<void()>> callbacks;
    bool scheduled = false;
};

gboolean MainContextDispatcher::drain(gpointer data) {
    auto& queue = **static_cast<std::shared_ptr<Queue>*>(data);
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(queue.mutex);
        // The callbacks are swapped out under the lock and run outside it, so a callback may post
        // again. Such a post sees scheduled as false and attaches a new source rather than joining
        // this batch.
        ready.swap(queue.callbacks);
        queue.scheduled = false;
    }
    for (auto& callback : ready) {
        callback();
    }
    return G_SOURCE_REMOVE;
}

MainContextDispatcher::MainContextDispatcher()
    : _queue(std::make_shared<Queue>(g_main_context_ref_thread_default())) {}

void MainContextDispatcher::post(std::function<void()> callback) const {
    {
        std::lock_guard lock(_queue->mutex);
        _queue->callbacks.push_back(std::move(callback));
        if (_queue->scheduled) {
            return;
        }
        _queue->scheduled = true;
    }
    GSource* source = g_idle_source_new();
    // The source holds its own reference to the queue, which the destroy notify releases, so a
    // pending drain still finds the queue after the dispatcher is gone.
    g_source_set_callback(source, &drain, new std::shared_ptr<Queue>(_queue),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Queue>*>(data); });
    g_source_attach(source, _queue->context);
    g_source_unref(source);
}

}  // namespace quillfern
