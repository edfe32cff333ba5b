/*
 * Runs a job on GLib's thread pool through a GTask and resumes the awaiting coroutine when the
 * task completes.
 */
#include "platform/background_call.h"

#include <gio/gio.h>

#include "async/g_object_ptr.h"
#include "async/gio_call.h"

namespace quillfern::detail {

Task<void> runOnThreadPool(std::function<void()> work) {
    co_await gioCall([&work](GAsyncReadyCallback done, gpointer data) {
        auto task = GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, done, data));
        // From here the task owns the job and deletes it when the task is freed.
        g_task_set_task_data(task.get(), new std::function<void()>(std::move(work)),
                             [](gpointer job) { delete static_cast<std::function<void()>*>(job); });
        g_task_run_in_thread(task.get(), [](GTask* self, gpointer, gpointer job, GCancellable*) {
            (*static_cast<std::function<void()>*>(job))();
            g_task_return_boolean(self, TRUE);
        });
    });
}

}  // namespace quillfern::detail
