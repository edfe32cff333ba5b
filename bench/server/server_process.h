#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "async/g_object_ptr.h"

namespace quillfern::bench {

// One quillfern-account-server serving HTTPS with the test certificate on a free loopback port;
// stopped (SIGTERM, then waited for) when destroyed. QUILLFERN_BENCH_SERVER names another
// build's program to compare with; QUILLFERN_BENCH_SERVER_CPUS ("0-3;4-7", taskset's lists,
// one per process in order of start) pins each process to its cores.
class ServerProcess {
  public:
    // `store`: --data DIR or --database URL.
    // `index`: the how-manieth process of the run, from 0.
    ServerProcess(const std::vector<std::string>& store, int index);
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();

    const std::string& origin() const { return _origin; }
    pid_t pid() const;
    // Peak resident memory in MiB.
    double peakMiB() const;

  private:
    GObjectPtr<GSubprocess> _process;
    std::string _origin;
};

}  // namespace quillfern::bench
