#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quillfern {

// One thread of its own that runs jobs one after another, in the order they were posted, so
// blocking I/O stays off the main loop. The destructor runs every job still queued, then joins.
class SerialWorker {
  public:
    SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;
    ~SerialWorker();

    // Jobs must not throw: nobody is there to catch.
    void post(std::function<void()> job);

  private:
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _thread;  // last, so it starts after the members it uses exist
};

}  // namespace quillfern
