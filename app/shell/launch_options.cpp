#include "shell/launch_options.h"

#include <glib.h>

#include <memory>
#include <string_view>

namespace quillfern {
namespace {

constexpr std::string_view kApplicationId = "net.quillfern.Browser";
constexpr std::string_view kProfileOption = "--profile";
// Enough of the digest that two profiles never share an instance in practice.
constexpr std::size_t kDigestLength = 16;

}  // namespace

LaunchOptions LaunchOptions::take(int& argc, char** argv) {
    LaunchOptions options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            // Everything after it is an address, even when it looks like an option.
            while (i < argc) {
                argv[kept++] = argv[i++];
            }
            break;
        }
        if (argument == kProfileOption) {
            if (i + 1 >= argc) {
                throw LaunchOptionError("--profile needs a directory");
            }
            options.profile = argv[++i];
        } else if (argument.starts_with(std::string(kProfileOption) + "=")) {
            options.profile = std::string(argument.substr(kProfileOption.size() + 1));
        } else {
            argv[kept++] = argv[i];
            continue;
        }
        if (options.profile->empty()) {
            throw LaunchOptionError("--profile needs a directory");
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return options;
}

std::string LaunchOptions::applicationId() const {
    if (!profile) {
        return std::string(kApplicationId);
    }
    // The same folder however it was written: relative, with "..", a link or a final "/".
    auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(*profile)).string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_checksum_for_string(G_CHECKSUM_SHA256, path.c_str(), -1), &g_free);
    return std::string(kApplicationId) + ".Profile_" + std::string(digest.get(), kDigestLength);
}

}  // namespace quillfern
