/*
 * Starts the account server as a child process with its stdout piped, then reads the first line
 * the server prints to learn which port it chose, and keeps the resulting https origin. The
 * command line is a fixed set of options followed by the caller's store arguments. A taskset
 * prefix is added when an environment variable gives a core list for this process index. The
 * destructor sends SIGTERM and waits, so the object owns the child for its whole life. pid and
 * peakMiB read the running child's identifier and its /proc status.
 */
#include "server_process.h"

#include <gio/gio.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "async/g_char_ptr.h"

namespace quillfern::bench {

namespace {

// The cores of the `index`th process in QUILLFERN_BENCH_SERVER_CPUS, or "" for any.
std::string coresOf(int index) {
    const char* lists = std::getenv("QUILLFERN_BENCH_SERVER_CPUS");
    if (lists == nullptr) {
        return {};
    }
    std::vector<std::string> each;
    std::string rest = lists;
    // Splits on ';', so "0-3;4-7" gives the lists "0-3" and "4-7", and a value without ';' gives
    // one list.
    for (auto split = rest.find(';'); split != std::string::npos; split = rest.find(';')) {
        each.push_back(rest.substr(0, split));
        rest = rest.substr(split + 1);
    }
    each.push_back(rest);
    // The index wraps around the lists: with two lists, process 2 gets "0-3" again. An empty part,
    // such as one after a trailing ';', yields "" and so no pinning.
    return each[static_cast<std::size_t>(index) % each.size()];
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& store, int index) {
    const std::string tls = QUILLFERN_SOURCE_DIR "/tests/support/tls/";
    const char* other = std::getenv("QUILLFERN_BENCH_SERVER");  // another build's program
    std::vector<std::string> arguments{
        other != nullptr ? other : QUILLFERN_BINARY_DIR "/server/quillfern-account-server",
        "serve",
        "--listen",
        "127.0.0.1:0",
        "--cert",
        tls + "server.pem",
        "--key",
        tls + "server-key.pem"};
    // The simulated browsers all come from 127.0.0.1; on the internet they have addresses of
    // their own, so the cap per address is not what this measures.
    if (other == nullptr) {
        arguments.insert(arguments.end(), {"--max-connections-per-address", "0"});
    }
    arguments.insert(arguments.end(), store.begin(), store.end());
    if (const std::string cores = coresOf(index); !cores.empty()) {
        // Prepended so that taskset becomes argv[0], and the server path and its options follow
        // the core list.
        arguments.insert(arguments.begin(), {"taskset", "-c", cores});  // it execs the server
    }
    std::vector<const char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    // g_subprocess_newv needs a null-terminated argv; the pointers borrow from `arguments`, which
    // lives past the call.
    argv.push_back(nullptr);
    _process = GObjectPtr<GSubprocess>::adopt(
        g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr));
    if (!_process) {
        throw std::runtime_error("cannot start " + arguments.front());
    }
    auto lines = GObjectPtr<GDataInputStream>::adopt(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(_process.get())));
    // Blocks until the server writes its first line. If it exits first, no line is read, `text`
    // stays empty and the search below throws.
    GCharPtr line(g_data_input_stream_read_line_utf8(lines.get(), nullptr, nullptr, nullptr));
    const std::string text = line ? line.get() : "";
    std::smatch port;
    if (!std::regex_search(text, port, std::regex("on port ([0-9]+)"))) {
        throw std::runtime_error("server did not start: " + text);
    }
    _origin = "https://127.0.0.1:" + port[1].str();
}

ServerProcess::~ServerProcess() {
    g_subprocess_send_signal(_process.get(), SIGTERM);
    g_subprocess_wait(_process.get(), nullptr, nullptr);
}

pid_t ServerProcess::pid() const {
    // On Unix the subprocess identifier is the child's process id as a decimal string.
    return static_cast<pid_t>(std::stol(g_subprocess_get_identifier(_process.get())));
}

double ServerProcess::peakMiB() const {
    std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // VmHWM is given in kB: "VmHWM:   204800 kB" parses as 204800, since stod skips the
            // spaces and stops at " kB", which gives 200 MiB.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    // 0 when the status file cannot be read or has no VmHWM line.
    return 0;
}

}  // namespace quillfern::bench
