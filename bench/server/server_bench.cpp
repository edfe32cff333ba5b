// The account server under load, on loopback: simulated browsers all signing in at once, then
// running sync cycles of 1,000 bookmarks (pull every page, then push 20 slices of 50), against
// one server process on SQLite, one on PostgreSQL and two on one PostgreSQL database. Four
// browsers share an account (a family's devices), so pulls bring the others' changes.
//
// Three phases, timed apart:
// - sign-in: every browser at once. Each costs an Argon2id verification, slow by design.
// - sync, burst: every browser runs its cycles at once, each request sent as soon as the last
//   answered (a closed loop without pause): the server's throughput. Here latency is the
//   clients' queue, about clients / throughput.
// - sync, paced: every browser runs one cycle, starting at a random moment within --spread
//   seconds, as browsers that sync now and then do: latency at a load below saturation.
//
// For each: requests per second, p50/p99 latency, the CPU seconds of the client, of each server
// process (and of its main loop thread) and of the database, and the machine's, so that the
// figures say which side was the limit; the server's peak memory; a bare `SELECT 1` round trip
// of the same database in the same run; and the load average.
//
// Usage: server_bench [--clients N] [--cycles N] [--threads N] [--spread SECONDS]
//                     [--only sqlite|postgres]
// PostgreSQL runs need QUILLFERN_TEST_POSTGRES (bench/server/run starts one).
// Pinning (taskset's lists): QUILLFERN_BENCH_CLIENT_CPUS for this client,
// QUILLFERN_BENCH_SERVER_CPUS for the server processes ("0-3;4-7", one list each),
// QUILLFERN_POSTGRES_CPUS for PostgreSQL (scripts/with-postgres).

#include <sched.h>
#include <sqlite3.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client_thread.h"
#include "cpu_meter.h"
#include "server_process.h"
#include "storage/postgres_connection.h"
#include "storage/store_location.h"
#include "support/password_hasher.h"
#include "support/temp_dir.h"

namespace {

using Steady = std::chrono::steady_clock;
namespace qb = quillfern::bench;
namespace qs = quillfern::server;

constexpr int devicesPerAccount = 4;

struct Options {
    int clients = 200;
    int cycles = 1;      // of the burst phase
    int threads = 4;     // client threads
    double spread = 60;  // seconds over which the paced phase's cycles start; 0: no paced phase
    std::string only;    // "sqlite", "postgres" or all
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--clients") {
            options.clients = std::atoi(value);
        } else if (name == "--cycles") {
            options.cycles = std::atoi(value);
        } else if (name == "--threads") {
            options.threads = std::atoi(value);
        } else if (name == "--spread") {
            options.spread = std::atof(value);
        } else if (name == "--only") {
            options.only = value;
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    if (argc % 2 == 0) {
        throw std::runtime_error(std::string("option without value: ") + argv[argc - 1]);
    }
    return options;
}

void createAccounts(const qs::StoreLocation& location, int accounts) {
    location.prepare(g_get_real_time() / 1000);
    const qs::PasswordHasher hasher;
    const std::string hash = hasher.hash("bench password");  // one hash: the cost is per sign-in
    auto store = location.open();
    for (int i = 0; i < accounts; ++i) {
        store->createAccount({0, "user" + std::to_string(i), "", hash, std::nullopt, 1});
    }
}

double selectOneMs(const std::string& url, const std::string& file) {
    constexpr int rounds = 2000;
    const auto started = Steady::now();
    if (!url.empty()) {
        qs::PostgresConnection connection(url);
        for (int i = 0; i < rounds; ++i) {
            connection.run("SELECT 1");
        }
    } else {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        for (int i = 0; i < rounds; ++i) {
            sqlite3_exec(db, "SELECT 1", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    }
    return std::chrono::duration<double, std::milli>(Steady::now() - started).count() / rounds;
}

int portOf(const std::string& url) {
    const auto at = url.find('@');
    const auto colon = url.find(':', at == std::string::npos ? 13 : at);
    return colon == std::string::npos ? 5432 : std::atoi(url.c_str() + colon + 1);
}

std::string latencies(const char* label, const std::vector<double>& ms) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %zu, p50 %.1f p99 %.1f ms", label, ms.size(),
                  qb::percentile(ms, 0.5), qb::percentile(ms, 0.99));
    return text;
}

void printCpu(const qb::CpuSample& before, const qb::CpuSample& after, double seconds) {
    const auto share = [seconds](double cpu) { return 100 * cpu / seconds; };
    const double cores = static_cast<double>(g_get_num_processors());
    std::printf("    CPU, %% of one core over %.1f s: client %.0f%% (waited for a core %.0f%%)",
                seconds, share(after.client - before.client),
                share(qb::waitedBetween(before.clientWaits, after.clientWaits)));
    for (std::size_t i = 0; i < after.servers.size(); ++i) {
        std::printf(", server %zu %.0f%% (main loop thread %.0f%%; waited for a core %.0f%%)",
                    i + 1, share(after.servers[i] - before.servers[i]),
                    share(after.serverMain[i] - before.serverMain[i]),
                    share(qb::waitedBetween(before.serverWaits[i], after.serverWaits[i])));
    }
    std::printf(
        ", PostgreSQL %.0f%% | machine busy %.0f%% of %.0f cores, niced (other work) %.0f%%\n",
        share(after.database - before.database),
        share(after.machineBusy - before.machineBusy) / cores, cores,
        share(after.machineNiced - before.machineNiced) / cores);
}

struct PhaseResult {
    double seconds = 0;
    qb::RequestFigures figures;
};

// Returns the burst phase's sync requests per second.
double run(const std::string& name, int processes, const std::string& databaseUrl,
           const Options& options) {
    quillfern::test::TempDir dir;
    const qs::StoreLocation location(dir.path(), databaseUrl);
    createAccounts(location, (options.clients + devicesPerAccount - 1) / devicesPerAccount);
    const std::vector<std::string> store =
        databaseUrl.empty() ? std::vector<std::string>{"--data", dir.path().string()}
                            : std::vector<std::string>{"--database", databaseUrl};
    std::vector<std::unique_ptr<qb::ServerProcess>> servers;
    std::vector<pid_t> serverPids;
    for (int i = 0; i < processes; ++i) {
        servers.push_back(std::make_unique<qb::ServerProcess>(store, i));
        serverPids.push_back(servers.back()->pid());
    }
    const qb::CpuMeter meter(serverPids, databaseUrl.empty() ? 0 : portOf(databaseUrl));
    const double selectOne =
        selectOneMs(databaseUrl, (dir.path() / qs::StoreLocation::sqliteFileName).string());

    std::vector<qb::SyncPhasePlan> phases{{options.cycles, 0}};
    if (options.spread > 0) {
        phases.push_back({1, 0});
    }
    std::mt19937 random(19);
    std::uniform_real_distribution<double> startMs(0, options.spread * 1000);
    std::vector<std::vector<qb::BrowserPlan>> plans(static_cast<std::size_t>(options.threads));
    for (int i = 0; i < options.clients; ++i) {
        qb::BrowserPlan plan{servers[static_cast<std::size_t>(i % processes)]->origin(),
                             "user" + std::to_string(i / devicesPerAccount), i, phases};
        if (options.spread > 0) {
            plan.phases.back().startMs = startMs(random);
        }
        plans[static_cast<std::size_t>(i % options.threads)].push_back(std::move(plan));
    }
    std::barrier gate(options.threads + 1);
    std::vector<PhaseResult> results(1 + phases.size());
    std::vector<std::pair<qb::CpuSample, qb::CpuSample>> cpu(results.size());
    std::vector<std::string> loads(results.size());
    {
        std::vector<std::unique_ptr<qb::ClientThread>> threads;
        for (auto& share : plans) {
            threads.push_back(std::make_unique<qb::ClientThread>(
                std::move(share), QUILLFERN_SOURCE_DIR "/tests/support/tls/ca.pem", gate));
        }
        // The client threads run their own contexts; whatever a library still attaches to the
        // global default context must not wait on the main thread, which waits at the gate.
        std::atomic<bool> phasesOver = false;
        std::jthread defaultContext([&phasesOver] {
            while (!phasesOver) {
                g_main_context_iteration(nullptr, TRUE);
            }
        });
        gate.arrive_and_wait();  // ready: the push bodies are written
        for (std::size_t phase = 0; phase < results.size(); ++phase) {
            loads[phase] = qb::loadAverage();
            cpu[phase].first = meter.sample();
            const auto started = Steady::now();
            gate.arrive_and_wait();  // started
            gate.arrive_and_wait();  // finished
            results[phase].seconds = std::chrono::duration<double>(Steady::now() - started).count();
            cpu[phase].second = meter.sample();
        }
        phasesOver = true;
        g_main_context_wakeup(nullptr);
        for (auto& thread : threads) {
            for (std::size_t phase = 0; phase < results.size(); ++phase) {
                results[phase].figures.add(thread->figures()[phase]);
            }
        }
    }
    double memory = 0;
    for (const auto& server : servers) {
        memory += server->peakMiB();
    }

    std::printf("%s: %d clients on %d client threads\n", name.c_str(), options.clients,
                options.threads);
    std::printf("  bare SELECT 1 round trip of the same database: %.3f ms\n", selectOne);
    const PhaseResult& signIn = results[0];
    std::printf(
        "  sign-in (Argon2id per request, slow by design; not what the 50 ms aim is for)\n"
        "    %s in %.1f s, %.1f/s | failures %d %s | %s\n",
        latencies("sign-ins", signIn.figures.signInMs).c_str(), signIn.seconds,
        static_cast<double>(signIn.figures.signInMs.size()) / signIn.seconds,
        signIn.figures.failures, signIn.figures.firstFailure.c_str(), loads[0].c_str());
    printCpu(cpu[0].first, cpu[0].second, signIn.seconds);
    double burstRate = 0;
    for (std::size_t phase = 1; phase < results.size(); ++phase) {
        const PhaseResult& sync = results[phase];
        std::vector<double> all = sync.figures.pullMs;
        all.insert(all.end(), sync.figures.pushMs.begin(), sync.figures.pushMs.end());
        const double rate = static_cast<double>(all.size()) / sync.seconds;
        if (phase == 1) {
            burstRate = rate;
            std::printf(
                "  sync, burst: %d cycle(s) per client, all at once without pause "
                "(throughput; latency is the queue, ~clients / throughput)\n",
                options.cycles);
        } else {
            std::printf(
                "  sync, paced: one cycle per client, started at random within %.0f s "
                "(latency below saturation; the phase the 50 ms p99 aim is for)\n",
                options.spread);
        }
        std::printf("    %zu requests in %.1f s, %.0f req/s | %s | %s | %s | failures %d %s | %s\n",
                    all.size(), sync.seconds, rate, latencies("all", all).c_str(),
                    latencies("pulls", sync.figures.pullMs).c_str(),
                    latencies("pushes", sync.figures.pushMs).c_str(), sync.figures.failures,
                    sync.figures.firstFailure.c_str(), loads[phase].c_str());
        printCpu(cpu[phase].first, cpu[phase].second, sync.seconds);
    }
    std::printf("  server peak memory: %.0f MiB in all\n", memory);
    std::fflush(stdout);
    return burstRate;
}

// A fresh database on the benchmark's PostgreSQL server.
std::string freshDatabase(const std::string& admin, const std::string& name) {
    qs::PostgresConnection connection(admin);
    connection.execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    connection.execute("CREATE DATABASE " + name);
    return admin.substr(0, admin.rfind('/') + 1) + name;
}

// Pins this process to the cores of QUILLFERN_BENCH_CLIENT_CPUS ("12-14" or "1,3"), if set.
void pinClient() {
    const char* list = std::getenv("QUILLFERN_BENCH_CLIENT_CPUS");
    if (list == nullptr) {
        return;
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    std::string rest = list;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string range = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        const auto dash = range.find('-');
        const int first = std::atoi(range.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(range.c_str() + dash + 1);
        for (int core = first; core <= last; ++core) {
            CPU_SET(core, &cores);
        }
    }
    if (sched_setaffinity(0, sizeof cores, &cores) != 0) {
        throw std::runtime_error(std::string("QUILLFERN_BENCH_CLIENT_CPUS: cannot pin to ") + list);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    pinClient();
    std::printf("%d clients, %d devices per account, cycles of %d bookmarks, %ld cores, %s\n",
                options.clients, devicesPerAccount, qb::SimulatedBrowser::bookmarksPerCycle,
                static_cast<long>(g_get_num_processors()), qb::loadAverage().c_str());
    if (options.only != "postgres") {
        run("SQLite, 1 process", 1, "", options);
    }
    if (options.only == "sqlite") {
        return 0;
    }
    const char* admin = std::getenv("QUILLFERN_TEST_POSTGRES");
    if (admin == nullptr) {
        std::printf("PostgreSQL: skipped (run bench/server/run, which starts one)\n");
        return 0;
    }
    const double one =
        run("PostgreSQL, 1 process", 1, freshDatabase(admin, "qf_bench_one"), options);
    const double two =
        run("PostgreSQL, 2 processes", 2, freshDatabase(admin, "qf_bench_two"), options);
    std::printf("PostgreSQL, burst sync throughput, two processes / one: %.2fx\n", two / one);
    return 0;
}
