// The engine runs web content in a sandbox (bubblewrap and a seccomp filter): a page's process
// sees its own mount, process and network namespaces, can never gain privileges, and has a
// system-call filter. Fails when the sandbox is off, for instance when bubblewrap is missing
// or WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "content/profile_session.h"
#include "content/web_view.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

// The members of /proc/<pid>/status, by name.
std::map<std::string, std::string> statusOf(const std::filesystem::path& process) {
    std::map<std::string, std::string> fields;
    std::ifstream in(process / "status");
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        const auto value = line.find_first_not_of(" \t", colon + 1);
        if (colon != std::string::npos) {
            fields[line.substr(0, colon)] = value != std::string::npos ? line.substr(value) : "";
        }
    }
    return fields;
}

// The web content processes started by this one, at any depth (the engine starts them through
// bubblewrap, which forks again).
std::vector<std::filesystem::path> webProcessesOfThisOne() {
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    for (const auto& item : std::filesystem::directory_iterator("/proc")) {
        const std::string name = item.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto status = statusOf(item.path());
        if (status.contains("PPid")) {
            const pid_t pid = std::stoi(name);
            parents[pid] = std::stoi(status.at("PPid"));
            names[pid] = status.at("Name");
        }
    }
    std::vector<std::filesystem::path> found;
    for (const auto& [pid, name] : names) {
        if (!name.starts_with("WebKitWebProces")) {
            continue;
        }
        for (pid_t up = parents[pid]; up > 1; up = parents[up]) {
            if (up == getpid()) {
                found.push_back("/proc/" + std::to_string(pid));
                break;
            }
        }
    }
    return found;
}

std::string namespaceOf(const std::filesystem::path& process, const char* kind) {
    return std::filesystem::read_symlink(process / "ns" / kind).string();
}

TEST(WebProcessSandboxTest, PagesRunInTheirOwnNamespacesUnderASystemCallFilter) {
    gtk_init();
    test::TempDir profile;
    auto session = openProfileSession(profile.path() / "data", profile.path() / "cache");
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    {
        WebView view(WebViewConfig{.initialUrl = "about:blank", .profileSession = session.get()});
        gtk_window_set_child(window, view.widget());
        gtk_window_present(window);
        // A script's answer means the page's process is up.
        ASSERT_EQ(test::runTask(view.runScript("6 * 7")), "42");

        const auto processes = webProcessesOfThisOne();
        ASSERT_FALSE(processes.empty()) << "no web content process found under this one";
        const std::filesystem::path self = "/proc/self";
        for (const auto& process : processes) {
            SCOPED_TRACE(process.string());
            for (const char* kind : {"mnt", "pid", "net"}) {
                EXPECT_NE(namespaceOf(process, kind), namespaceOf(self, kind)) << kind;
            }
            if (getuid() != 0) {
                // Without privileges bubblewrap needs a user namespace of its own.
                EXPECT_NE(namespaceOf(process, "user"), namespaceOf(self, "user"));
            }
            const auto status = statusOf(process);
            EXPECT_EQ(status.at("NoNewPrivs"), "1");
            EXPECT_EQ(status.at("Seccomp"), "2") << "2 is filter mode";
        }
        gtk_window_set_child(window, nullptr);
    }
    gtk_window_destroy(window);
}

}  // namespace
}  // namespace quillfern
