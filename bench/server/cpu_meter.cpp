/*
 * Reads processor time and run-queue waiting from Linux /proc for the benchmark itself, each
 * server process and its main thread, the PostgreSQL process tree and the whole machine.
 * `CpuMeter` finds the postmaster once, by its port, when it is built. Each `sample` then reads
 * fresh cumulative counters, so a phase's cost is the difference between two samples.
 */
#include "cpu_meter.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quillfern::bench {
namespace {

// Read once. The times in stat files and /proc/stat are counted in these clock ticks.
const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));

// A file that cannot be opened gives an empty string. `statFields` turns that into no fields, so a
// process that has ended counts as zero.
std::string readAll(const std::string& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fields of a /proc stat file after the command name (which may hold spaces): [0] is the
// state, [1] the parent, [11] and [12] user and system time, [13] and [14] those of the ended
// children the process waited for.
std::vector<std::string> statFields(const std::string& file) {
    const std::string text = readAll(file);
    // `rfind` takes the last ')', because the command name may itself contain ')'. Skipping two
    // characters drops ") " before the state field.
    const auto close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) {
        return fields;
    }
    std::istringstream in(text.substr(close + 2));
    for (std::string field; in >> field;) {
        fields.push_back(field);
    }
    return fields;
}

double seconds(const std::vector<std::string>& fields, bool withChildren) {
    if (fields.size() < 15) {
        return 0;  // the process has gone
    }
    double ticks = std::stod(fields[11]) + std::stod(fields[12]);
    if (withChildren) {
        ticks += std::stod(fields[13]) + std::stod(fields[14]);
    }
    return ticks / ticksPerSecond;
}

std::string pidPath(pid_t pid) {
    return "/proc/" + std::to_string(pid);
}

// The postmaster is the postgres process started with "port=PORT" on its command line
// (scripts/with-postgres starts it so); its backends are its children.
pid_t findPostmaster(int port) {
    const std::string wanted = "port=" + std::to_string(port);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Skips entries whose names are not process ids, such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string command = readAll(entry.path() / "cmdline");
        // The arguments in cmdline are separated by NUL bytes; turning them into spaces lets the
        // search work across them.
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (readAll(entry.path() / "comm") == "postgres\n" &&
            (command + " ").find(wanted + " ") != std::string::npos) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return 0;
}

double processTreeSeconds(pid_t parent) {
    if (parent == 0) {
        return 0;
    }
    const std::string parentText = std::to_string(parent);
    // The postmaster counts with the children it has already reaped. Each live child is then added
    // with its own reaped children.
    double total = seconds(statFields(pidPath(parent) + "/stat"), true);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto fields = statFields(entry.path() / "stat");
        // Compares the parent pid as text. Only direct children of the postmaster count.
        if (fields.size() >= 15 && fields[1] == parentText) {
            total += seconds(fields, true);
        }
    }
    return total;
}

ThreadWaits threadWaits(const std::string& process) {
    ThreadWaits waits;
    std::error_code error;
    // The error_code overload makes a process that has ended give an empty map rather than throw.
    for (const auto& task : std::filesystem::directory_iterator(process + "/task", error)) {
        std::istringstream in(readAll(task.path() / "schedstat"));
        double running = 0, waiting = 0;
        // The first two numbers in schedstat are nanoseconds spent on a core and nanoseconds spent
        // waiting in the run queue. Only the wait is kept, in seconds.
        if (in >> running >> waiting) {
            waits[std::stol(task.path().filename())] = waiting / 1e9;
        }
    }
    return waits;
}

}  // namespace

CpuMeter::CpuMeter(std::vector<pid_t> servers, int databasePort)
    : _servers(std::move(servers)),
      _postmaster(databasePort != 0 ? findPostmaster(databasePort) : 0) {}

CpuSample CpuMeter::sample() const {
    CpuSample sample;
    sample.client = seconds(statFields("/proc/self/stat"), false);
    sample.clientWaits = threadWaits("/proc/self");
    for (const pid_t server : _servers) {
        sample.servers.push_back(seconds(statFields(pidPath(server) + "/stat"), false));
        // The main thread's task id equals the process id.
        sample.serverMain.push_back(seconds(
            statFields(pidPath(server) + "/task/" + std::to_string(server) + "/stat"), false));
        sample.serverWaits.push_back(threadWaits(pidPath(server)));
    }
    sample.database = processTreeSeconds(_postmaster);
    // cpu  user nice system idle iowait irq softirq steal
    std::istringstream machine(readAll("/proc/stat"));
    std::string label;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    // Reads only the aggregate first line of /proc/stat. idle and iowait are read but left out of
    // busy.
    machine >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    sample.machineBusy = (user + nice + system + irq + softirq + steal) / ticksPerSecond;
    sample.machineNiced = nice / ticksPerSecond;
    return sample;
}

double waitedBetween(const ThreadWaits& before, const ThreadWaits& after) {
    double seconds = 0;
    for (const auto& [thread, waited] : after) {
        const auto earlier = before.find(thread);
        // A thread missing from `before` counts with its whole wait.
        seconds += waited - (earlier != before.end() ? earlier->second : 0);
    }
    return seconds;
}

std::string loadAverage() {
    std::istringstream in(readAll("/proc/loadavg"));
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return "load average: " + one + ", " + five + ", " + fifteen;
}

}  // namespace quillfern::bench
