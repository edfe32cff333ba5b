#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace quillfern::test {

// Collects the warnings logged under the browser's log domain while it exists, instead of
// printing them.
class LogCapture {
  public:
    LogCapture() {
        _handler = g_log_set_handler("Quillfern", G_LOG_LEVEL_WARNING, &LogCapture::collect, this);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() { g_log_remove_handler("Quillfern", _handler); }

    const std::vector<std::string>& warnings() const { return _warnings; }

  private:
    static void collect(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<LogCapture*>(self)->_warnings.emplace_back(message);
    }

    guint _handler = 0;
    std::vector<std::string> _warnings;
};

}  // namespace quillfern::test
