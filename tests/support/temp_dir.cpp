#include "support/temp_dir.h"

#include <glib.h>

#include <stdexcept>
#include <system_error>

namespace quillfern::test {

TempDir::TempDir() {
    GError* error = nullptr;
    gchar* made = g_dir_make_tmp("quillfern-test-XXXXXX", &error);
    if (made == nullptr) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot make a temporary directory: " + message);
    }
    _path = made;
    g_free(made);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

}  // namespace quillfern::test
