/*
 * Runs posted jobs on its own thread in post order. `post` queues a job under the mutex and wakes
 * the thread. The destructor sets `_stopping`, but `run` returns only once the queue is empty.
 */
#include "platform/serial_worker.h"

#include <utility>

namespace quillfern {

SerialWorker::SerialWorker() : _thread([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void SerialWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void SerialWorker::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) {
                return;  // stopping, and nothing left to finish
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // The job runs outside the lock, so `post` can queue more jobs while it blocks.
        job();
    }
}

}  // namespace quillfern
