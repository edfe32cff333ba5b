/*
 * Starts Python's http.server as a child process and reads its first stdout line asynchronously
 * while the main loop runs. It takes the listening port from that line. url builds addresses from
 * the port, and the destructor kills and reaps the process.
 */
#include "support/python_docs_server.h"

#include <optional>
#include <regex>
#include <stdexcept>

#include "async/g_char_ptr.h"
#include "async/g_error_ptr.h"
#include "support/run_task.h"

namespace quillfern::test {
namespace {

using namespace std::chrono_literals;

// The first line the server writes, read without blocking the main loop.
struct FirstLine {
    std::optional<std::string> text;
    bool ended = false;

    // GIO calls this once the line is read or reading fails. ended is set either way so the wait
    // stops, while text stays empty on end of stream or error.
    static void onRead(GObject* stream, GAsyncResult* result, gpointer self) {
        auto* line = static_cast<FirstLine*>(self);
        gsize length = 0;
        GCharPtr read{g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(stream), result,
                                                                &length, nullptr)};
        if (read) {
            line->text = read.get();
        }
        line->ended = true;
    }
};

}  // namespace

bool PythonDocsServer::available() {
    return std::filesystem::is_regular_file(root() / "library" / "os.html");
}

PythonDocsServer::PythonDocsServer() {
    // The last argument, 0, lets the system pick a free port, which is why the port has to be read
    // back from the server's output.
    const std::string directory = root().string();
    // Unbuffered, so that the line with the port arrives as soon as it is written; the log of
    // requests goes nowhere, so that it never fills a pipe nobody reads.
    const char* argv[] = {"python3", "-u",        "-m",          "http.server",
                          "--bind",  "127.0.0.1", "--directory", directory.c_str(),
                          "0",       nullptr};
    GErrorPtr error;
    _process = GObjectPtr<GSubprocess>::adopt(
        g_subprocess_newv(argv,
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                          error.out()));
    if (!_process) {
        throw std::runtime_error(std::string("python3 -m http.server: ") + error->message);
    }
    auto lines = GObjectPtr<GDataInputStream>::adopt(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(_process.get())));
    FirstLine line;
    g_data_input_stream_read_line_async(lines.get(), G_PRIORITY_DEFAULT, nullptr,
                                        &FirstLine::onRead, &line);
    // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
    if (!iterateUntil([&] { return line.ended; }, 60s)) {
        throw std::runtime_error("python3 -m http.server said nothing");
    }
    std::smatch port;
    static const std::regex portPattern(R"( port (\d+) )");
    if (!line.text || !std::regex_search(*line.text, port, portPattern)) {
        throw std::runtime_error("python3 -m http.server did not start: " +
                                 line.text.value_or("no output"));
    }
    _port = std::stoi(port[1].str());
}

PythonDocsServer::~PythonDocsServer() {
    if (_process) {
        g_subprocess_force_exit(_process.get());
        // Waiting after the forced exit reaps the child before the handle is released.
        g_subprocess_wait(_process.get(), nullptr, nullptr);
    }
}

std::string PythonDocsServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + "/" + std::string(path);
}

}  // namespace quillfern::test
