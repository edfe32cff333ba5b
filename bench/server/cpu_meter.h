#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace quillfern::bench {

// Seconds each present thread of a process (by thread id) spent runnable but waiting for a
// core, from its schedstat.
using ThreadWaits = std::map<long, double>;

// The waiting done between two samples by the threads alive at the second: a thread that
// ended between them is missing (the figure is a lower bound), a new one counts in full.
double waitedBetween(const ThreadWaits& before, const ThreadWaits& after);

// CPU seconds spent so far, read from /proc, by the parts of one benchmark run: the benchmark's
// own client threads, each server process (and, apart, its main loop thread, which does all of
// a server's TLS and HTTP work), the database server, and the machine as a whole, so that a
// phase's figures say which of them was the limit.
struct CpuSample {
    double client = 0;
    ThreadWaits clientWaits;
    std::vector<double> servers;           // one per server process, all its threads
    std::vector<double> serverMain;        // one per server process, its main loop thread only
    std::vector<ThreadWaits> serverWaits;  // one per server process
    double database = 0;                   // the PostgreSQL server's processes, ended ones included
    double machineBusy = 0;                // all cores, every process on the machine
    double machineNiced = 0;               // of which at a lowered priority (other helpers' builds)
};

class CpuMeter {
  public:
    // `databasePort`: the port of the PostgreSQL server whose processes count; 0 for none.
    CpuMeter(std::vector<pid_t> servers, int databasePort);

    CpuSample sample() const;

  private:
    std::vector<pid_t> _servers;
    pid_t _postmaster = 0;
};

// "load average: 1.23, 1.45, 1.67", as uptime prints it.
std::string loadAverage();

}  // namespace quillfern::bench
