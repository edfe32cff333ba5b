// Kills a browser profile with SIGKILL at random moments while it navigates, bookmarks and
// syncs, restarts it on the same profile, and after every kill checks what the next start
// would read: the preference file opens as it is, its keys come from one moment, and every
// bookmark reported as stored before the kill is there. The seed is printed; set
// QUILLFERN_CRASH_SEED to replay a run.
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "async/g_error_ptr.h"
#include "async/g_object_ptr.h"
#include "core/stored_list_reader.h"
#include "platform/sqlite_preference_store.h"
#include "support/account_test_service.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using Clock = std::chrono::steady_clock;

const std::string username = "crash";
const std::string password = "crash-password";

// One run of the worker, its "stored <address>" reports collected as the main loop turns.
class Worker {
  public:
    Worker(const std::filesystem::path& profile, const test::AccountTestService& service) {
        const std::string origin = service.origin();
        const std::string caFile = test::AccountTestService::caFile().string();
        GErrorPtr error;
        _process = GObjectPtr<GSubprocess>::adopt(g_subprocess_new(
            G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out(), CRASH_WORKER, profile.c_str(),
            origin.c_str(), caFile.c_str(), username.c_str(), password.c_str(), nullptr));
        if (!_process) {
            throw std::runtime_error(std::string("cannot start the worker: ") + error->message);
        }
        const int fd = g_unix_input_stream_get_fd(
            G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(_process.get())));
        g_unix_set_fd_nonblocking(fd, TRUE, nullptr);
        _watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &Worker::onOutput,
                               this);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() {
        kill();
        if (_watch != 0) {
            g_source_remove(_watch);
        }
    }

    // SIGKILL, then the reports still in the pipe: they were written before the kill too.
    void kill() {
        if (!_killed) {
            _killed = true;
            g_subprocess_force_exit(_process.get());
            g_subprocess_wait(_process.get(), nullptr, nullptr);
            test::iterateUntil([this] { return _watch == 0; });
        }
    }
    // False when the worker ended by itself before it was killed.
    bool wasRunning() const { return !_endedEarly; }

    const std::vector<std::string>& stored() const { return _stored; }

  private:
    static gboolean onOutput(int fd, GIOCondition, gpointer data) {
        auto* self = static_cast<Worker*>(data);
        char buffer[4096];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            self->take(std::string_view(buffer, static_cast<std::size_t>(count)));
            return G_SOURCE_CONTINUE;
        }
        if (count < 0 && errno == EAGAIN) {
            return G_SOURCE_CONTINUE;
        }
        self->_endedEarly = !self->_killed;
        self->_watch = 0;
        return G_SOURCE_REMOVE;
    }
    void take(std::string_view output) {
        _pending.append(output);
        for (auto end = _pending.find('\n'); end != std::string::npos; end = _pending.find('\n')) {
            const std::string line = _pending.substr(0, end);
            _pending.erase(0, end + 1);
            if (line.starts_with("stored ")) {
                _stored.push_back(line.substr(7));
            }
        }
    }

    GObjectPtr<GSubprocess> _process;
    unsigned _watch = 0;
    std::string _pending;
    std::vector<std::string> _stored;
    bool _killed = false;
    bool _endedEarly = false;
};

// The number n of a worker address "https://site-<n>.example/", none for anything else.
std::optional<long> siteNumber(const std::string& address) {
    constexpr std::string_view prefix = "https://site-";
    if (!address.starts_with(prefix)) {
        return std::nullopt;
    }
    return std::strtol(address.c_str() + prefix.size(), nullptr, 10);
}

// What the next start would read. The worker bookmarks sites 0, 1, 2, ... in turn, after
// navigating its one tab to each, so one stored moment is: bookmarks n-1 down to 0 (newest
// first) and the tab on site n-1, or already on site n while its bookmark is not yet made.
void expectOneConsistentMoment(const std::filesystem::path& profile,
                               const std::set<std::string>& acknowledged) {
    for (const auto& item : std::filesystem::directory_iterator(profile)) {
        EXPECT_EQ(item.path().filename().string().find(".corrupt-"), std::string::npos)
            << "the preference file was damaged and moved aside: " << item.path();
    }
    const auto store = SqlitePreferenceStore::open(profile / "prefs.sqlite3");

    const auto bookmarks = readStoredEntries(store->getString("bookmarks").value_or("[]"));
    ASSERT_TRUE(bookmarks && bookmarks->complete()) << "the stored bookmarks read whole";
    std::set<std::string> storedAddresses;
    const long count = static_cast<long>(bookmarks->elements.size());
    for (long i = 0; i < count; ++i) {
        const std::string url = bookmarks->elements[static_cast<std::size_t>(i)].value("url");
        storedAddresses.insert(url);
        EXPECT_EQ(siteNumber(url), count - 1 - i) << "bookmark " << i << " is " << url;
    }
    for (const std::string& url : acknowledged) {
        EXPECT_TRUE(storedAddresses.contains(url)) << url << " was stored before the kill";
    }

    const auto tabs = readStoredTabs(store->getString("tabs").value_or("[]"));
    ASSERT_TRUE(tabs && tabs->complete()) << "the stored tabs read whole";
    if (tabs->elements.empty()) {
        EXPECT_EQ(count, 0) << "bookmarks were stored, so was the tab they were made on";
        return;
    }
    ASSERT_EQ(tabs->elements.size(), 1u);
    const auto onSite = siteNumber(tabs->elements.front().url);
    ASSERT_TRUE(onSite) << tabs->elements.front().url;
    EXPECT_TRUE(*onSite == count - 1 || *onSite == count)
        << "the tab is on site " << *onSite << " with " << count << " bookmarks stored";
}

unsigned seedOfThisRun() {
    if (const char* fixed = std::getenv("QUILLFERN_CRASH_SEED")) {
        return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    }
    return std::random_device{}();
}

TEST(CrashSafetyTest, KillsAtRandomMomentsLoseNothingStoredAndLeaveOneMoment) {
    const unsigned seed = seedOfThisRun();
    std::printf("crash seed: %u (QUILLFERN_CRASH_SEED=%u replays it)\n", seed, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    test::TempDir profile;
    test::AccountTestService service;
    service.addUser({username, password, "c***@example.com", std::nullopt});
    // Small pages, so that a sync pulls several of them and writes its cursor several times.
    service.setSyncPageSize(4);

    std::set<std::string> acknowledged;
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Worker worker(profile.path(), service);
        // Somewhere after a few stored bookmarks, then anywhere within the next ones.
        const std::size_t reports = 1 + random() % 4;
        ASSERT_TRUE(test::iterateUntil([&] { return worker.stored().size() >= reports; }))
            << "the worker stored nothing in time";
        const auto killAt = Clock::now() + std::chrono::microseconds(random() % 40'000);
        test::iterateUntil([&] { return Clock::now() >= killAt; });
        ASSERT_TRUE(worker.wasRunning()) << "the worker ended by itself";
        worker.kill();
        acknowledged.insert(worker.stored().begin(), worker.stored().end());
        expectOneConsistentMoment(profile.path(), acknowledged);
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GE(acknowledged.size(), static_cast<std::size_t>(rounds));
    EXPECT_GT(service.requestCount("/api/account/browser/sync"), 0u) << "the workers synced";
}

}  // namespace
}  // namespace quillfern
