#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "async/g_object_ptr.h"

namespace quillfern::test {

// Debian's Python documentation (package python3-doc, installed by scripts/setup), served on
// 127.0.0.1 at a free port by Python's own http.server: long pages written by others, with
// their style sheets, scripts and images, as a real site sends them.
class PythonDocsServer {
  public:
    static std::filesystem::path root() { return "/usr/share/doc/python3/html"; }
    // Whether the documentation is installed.
    static bool available();
    // Why a test that needs it cannot run, and what to install.
    static constexpr const char* missing =
        "Debian's python3-doc is not installed (/usr/share/doc/python3/html): run scripts/setup";

    // Starts the server and waits until it listens; throws when it does not start.
    PythonDocsServer();
    PythonDocsServer(const PythonDocsServer&) = delete;
    PythonDocsServer& operator=(const PythonDocsServer&) = delete;
    ~PythonDocsServer();

    // "http://127.0.0.1:<port>/" followed by `path`, relative to the documentation's root
    // ("library/os.html").
    std::string url(std::string_view path) const;

  private:
    GObjectPtr<GSubprocess> _process;
    int _port = 0;
};

}  // namespace quillfern::test
