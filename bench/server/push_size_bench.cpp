// Does a push cost more in a large account? A push of 10 new bookmarks into an account that
// holds 50,000 beside the same push into an empty account, on each store, through the store
// itself (the part of a push that the account's size could change).
//
// PostgreSQL plans the push's lookup from the table's statistics. They are measured in two
// states: stale (analysed while the large account was still empty beside twenty accounts of 200
// bookmarks, autovacuum kept away: an account that grew quickly since the last analysis) and
// fresh (after ANALYZE).
//
// Usage: push_size_bench [--bookmarks N] [--pushes N]
// PostgreSQL runs need QUILLFERN_TEST_POSTGRES (bench/server/run-push-size starts one).

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "storage/postgres_connection.h"
#include "storage/store_location.h"
#include "support/temp_dir.h"

namespace {

namespace qs = quillfern::server;
using Steady = std::chrono::steady_clock;

constexpr int pushSize = 10;

struct Options {
    int bookmarks = 50'000;
    int pushes = 200;  // timed pushes per account
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--bookmarks") {
            options.bookmarks = std::atoi(argv[i + 1]);
        } else if (name == "--pushes") {
            options.pushes = std::atoi(argv[i + 1]);
        }
    }
    return options;
}

// Bookmarks as the browser pushes them: a version-4 style id and a record of the usual size.
class Bookmarks {
  public:
    std::vector<qs::SyncItem> next(int count) {
        std::vector<qs::SyncItem> items;
        for (int i = 0; i < count; ++i) {
            char id[40];
            std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012d", g_random_int(), _serial++);
            const std::string key = id;
            items.push_back({"bookmark", key, 1'700'000'000'000 + _serial,
                             R"({"kind":"bookmark","bookmark_id":")" + key +
                                 R"(","url":"https://example.org/pages/)" +
                                 std::to_string(_serial) +
                                 R"(","title":"A page of the example site","deleted":false,)"
                                 R"("updated_at":)" +
                                 std::to_string(1'700'000'000'000 + _serial) + "}"});
        }
        return items;
    }

  private:
    int _serial = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Figures {
    double emptyMs = 0;
    double largeMs = 0;
};

// Times pushes of 10 new bookmarks, alternating between the two accounts so that both see the
// same machine.
Figures timePushes(qs::AccountStore& store, std::int64_t empty, std::int64_t large,
                   Bookmarks& bookmarks, int pushes) {
    std::vector<double> emptyMs;
    std::vector<double> largeMs;
    for (int i = 0; i < pushes; ++i) {
        for (const std::int64_t account : {empty, large}) {
            const auto items = bookmarks.next(pushSize);
            const auto started = Steady::now();
            store.push(account, items);
            const double ms =
                std::chrono::duration<double, std::milli>(Steady::now() - started).count();
            (account == empty ? emptyMs : largeMs).push_back(ms);
        }
    }
    return {median(emptyMs), median(largeMs)};
}

std::string line(const Figures& figures) {
    char text[160];
    std::snprintf(text, sizeof text, "empty account %.3f ms | large account %.3f ms | %.2fx",
                  figures.emptyMs, figures.largeMs, figures.largeMs / figures.emptyMs);
    return text;
}

void run(const std::string& name, const qs::StoreLocation& location, const std::string& databaseUrl,
         const Options& options) {
    location.prepare(g_get_real_time() / 1000);
    auto store = location.open();
    const std::int64_t empty = store->createAccount({0, "empty", "", "x", std::nullopt, 1});
    const std::int64_t large = store->createAccount({0, "large", "", "x", std::nullopt, 1});
    // Other families' accounts, of a usual size: the statistics taken now know them and not
    // the large account, which is still empty.
    Bookmarks bookmarks;
    for (int other = 0; other < 20; ++other) {
        const std::int64_t id =
            store->createAccount({0, "other" + std::to_string(other), "", "x", std::nullopt, 1});
        for (int filled = 0; filled < 200; filled += 50) {
            store->push(id, bookmarks.next(50));
        }
    }
    std::unique_ptr<qs::PostgresConnection> admin;
    if (!databaseUrl.empty()) {
        admin = std::make_unique<qs::PostgresConnection>(databaseUrl);
        admin->execute("ALTER TABLE sync_items SET (autovacuum_enabled = false)");
        admin->execute("ANALYZE sync_items");
    }
    const auto filling = Steady::now();
    for (int filled = 0; filled < options.bookmarks; filled += 50) {
        store->push(large, bookmarks.next(std::min(50, options.bookmarks - filled)));
    }
    std::printf(
        "%s: %d bookmarks pushed into the large account in %.1f s; median of %d pushes "
        "of %d new bookmarks each\n",
        name.c_str(), options.bookmarks,
        std::chrono::duration<double>(Steady::now() - filling).count(), options.pushes, pushSize);
    if (admin) {
        std::printf("  statistics stale:  %s\n",
                    line(timePushes(*store, empty, large, bookmarks, options.pushes)).c_str());
        admin->execute("ANALYZE sync_items");
        std::printf("  after ANALYZE:     %s\n",
                    line(timePushes(*store, empty, large, bookmarks, options.pushes)).c_str());
    } else {
        std::printf("  %s\n",
                    line(timePushes(*store, empty, large, bookmarks, options.pushes)).c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    {
        quillfern::test::TempDir dir;
        run("SQLite", qs::StoreLocation(dir.path(), ""), "", options);
    }
    const char* admin = std::getenv("QUILLFERN_TEST_POSTGRES");
    if (admin == nullptr) {
        std::printf("PostgreSQL: skipped (run bench/server/run-push-size, which starts one)\n");
        return 0;
    }
    qs::PostgresConnection connection(admin);
    connection.execute("DROP DATABASE IF EXISTS qf_bench_push_size WITH (FORCE)");
    connection.execute("CREATE DATABASE qf_bench_push_size");
    const std::string url =
        std::string(admin).substr(0, std::string(admin).rfind('/') + 1) + "qf_bench_push_size";
    run("PostgreSQL", qs::StoreLocation({}, url), url, options);
    return 0;
}
