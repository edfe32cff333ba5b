#pragma once

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "request_figures.h"
#include "simulated_browser.h"

namespace quillfern::bench {

// A share of the simulated browsers on a thread of their own, with its own main context (each
// browser's HTTP session runs on it), so that the client side of the benchmark spreads over the
// cores as the server does. The threads step through the phases together at `gate`: ready (bodies
// written, no connection made), then for the sign-in phase and each sync phase of the plans:
// started, finished. The main thread passes the gate too and measures between.
class ClientThread {
  public:
    ClientThread(std::vector<BrowserPlan> plans, const std::string& trustFile,
                 std::barrier<>& gate);
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;
    ~ClientThread();

    // [0] the sign-in phase, [1 + n] the plans' sync phase n; valid once the last phase has
    // passed the gate.
    const std::vector<RequestFigures>& figures() const { return _figures; }

  private:
    void run();

    std::vector<BrowserPlan> _plans;
    std::string _trustFile;
    std::barrier<>& _gate;
    std::vector<RequestFigures> _figures;
    std::thread _thread;
};

}  // namespace quillfern::bench
