#pragma once

#include <glib.h>

#include <string>
#include <string_view>

namespace quillfern::test {

// Debian's Python documentation (package python3-doc) served on 127.0.0.1 by Python's own
// http.server: real pages nobody here wrote, with their scripts and styles.
class PythonDocsServer {
  public:
    static constexpr const char* kRoot = "/usr/share/doc/python3/html";

    PythonDocsServer();
    PythonDocsServer(const PythonDocsServer&) = delete;
    PythonDocsServer& operator=(const PythonDocsServer&) = delete;
    ~PythonDocsServer();

    // "http://127.0.0.1:<port>" followed by `path` ("/library/os.html").
    std::string url(std::string_view path) const;

  private:
    GPid _pid = 0;
    int _port = 0;
};

}  // namespace quillfern::test
