#pragma once

#include <string>
#include <utility>

#include "async/task.h"

namespace quillfern {

// Starts a task without waiting for it. An exception that escapes the task is written to the
// debug log together with `what`, so that no failure disappears silently; a cancellation is
// logged at debug level only.
void spawn(Task<void> task, std::string what = "background task");

template <typename T>
void spawn(Task<T> task, std::string what = "background task") {
    spawn([](Task<T> inner) -> Task<void> { (void)co_await std::move(inner); }(std::move(task)),
          std::move(what));
}

}  // namespace quillfern
