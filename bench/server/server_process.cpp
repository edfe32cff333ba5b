#include "server_process.h"

#include <gio/gio.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace quillfern::bench {

ServerProcess::ServerProcess(const std::vector<std::string>& store) {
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
    arguments.insert(arguments.end(), store.begin(), store.end());
    std::vector<const char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    _process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
    if (_process == nullptr) {
        throw std::runtime_error("cannot start " + arguments.front());
    }
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(_process));
    char* line = g_data_input_stream_read_line_utf8(lines, nullptr, nullptr, nullptr);
    const std::string text = line != nullptr ? line : "";
    g_free(line);
    g_object_unref(lines);
    std::smatch port;
    if (!std::regex_search(text, port, std::regex("on port ([0-9]+)"))) {
        throw std::runtime_error("server did not start: " + text);
    }
    _origin = "https://127.0.0.1:" + port[1].str();
}

ServerProcess::~ServerProcess() {
    g_subprocess_send_signal(_process, SIGTERM);
    g_subprocess_wait(_process, nullptr, nullptr);
    g_object_unref(_process);
}

pid_t ServerProcess::pid() const {
    return static_cast<pid_t>(std::stol(g_subprocess_get_identifier(_process)));
}

double ServerProcess::peakMiB() const {
    std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

}  // namespace quillfern::bench
