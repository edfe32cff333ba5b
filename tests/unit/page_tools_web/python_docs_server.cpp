/*
 * Starts Python's http.server as a child process that serves kRoot on the loopback address, with
 * its standard error discarded and its standard output piped back. The constructor reads the port
 * the server picked from the first line it prints, and the destructor stops and reaps the child.
 * url builds addresses on that port.
 */
#include "python_docs_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "async/g_error_ptr.h"

namespace quillfern::test {

PythonDocsServer::PythonDocsServer() {
    // Port 0: the server takes a free one and says which on its first line.
    const char* argv[] = {"/usr/bin/python3", "-u",        "-m",          "http.server", "0",
                          "--bind",           "127.0.0.1", "--directory", kRoot,         nullptr};
    int out = -1;
    GErrorPtr error;
    // Python's -u option makes its output unbuffered, so the banner line reaches the pipe as soon
    // as the server is listening.
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                  G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &_pid, nullptr,
                                  &out, nullptr, error.out())) {
        throw std::runtime_error(std::string("cannot start Python's http.server: ") +
                                 error->message);
    }
    // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
    FILE* lines = fdopen(out, "r");
    // The buffer starts zeroed, so the error message below is empty, not garbage, when nothing
    // could be read.
    char line[512] = {};
    bool said = lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr &&
                std::sscanf(line, "Serving HTTP on %*s port %d", &_port) == 1;
    if (lines != nullptr) {
        std::fclose(lines);
    }
    if (!said) {
        // A constructor that throws gets no destructor call, so the child is stopped and reaped
        // here before the exception leaves.
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        throw std::runtime_error(std::string("Python's http.server did not start: ") + line);
    }
}

PythonDocsServer::~PythonDocsServer() {
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
    // The pid is released only after waitpid has reaped the child.
    g_spawn_close_pid(_pid);
}

std::string PythonDocsServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

}  // namespace quillfern::test
