// The account server under load, on loopback: simulated browsers all signing in at once, then
// all running sync cycles of 1,000 bookmarks (pull every page, then push 20 slices of 50), against
// one server process on SQLite, one on PostgreSQL and two on one PostgreSQL database. Prints
// requests per second, p50/p99 latency of sign-ins and of sync requests, and the server
// processes' peak memory, beside a bare `SELECT 1` round trip of the same database in the same
// run. Four browsers share an account (a family's devices), so pulls bring others' changes.
//
// Usage: server_bench [clients, default 200] [cycles, default 1]
// PostgreSQL cases need QUILLFERN_TEST_POSTGRES (run under scripts/with-postgres).

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "storage/postgres_connection.h"
#include "storage/store_location.h"
#include "support/password_hasher.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::ordered_json;
using Steady = std::chrono::steady_clock;
namespace qs = quillfern::server;

const std::string program = QUILLFERN_BINARY_DIR "/server/quillfern-account-server";
const std::string tls = QUILLFERN_SOURCE_DIR "/tests/support/tls/";
constexpr int devicesPerAccount = 4;
constexpr int bookmarksPerCycle = 1000;
constexpr int slice = 50;

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

// One server process, stopped when destroyed.
class ServerProcess {
  public:
    explicit ServerProcess(const std::vector<std::string>& store) {
        std::vector<std::string> arguments{program,    "serve",
                                           "--listen", "127.0.0.1:0",
                                           "--cert",   tls + "server.pem",
                                           "--key",    tls + "server-key.pem"};
        arguments.insert(arguments.end(), store.begin(), store.end());
        std::vector<const char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        argv.push_back(nullptr);
        _process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(_process));
        char* line = g_data_input_stream_read_line_utf8(lines, nullptr, nullptr, nullptr);
        std::smatch port;
        const std::string text = line != nullptr ? line : "";
        g_free(line);
        g_object_unref(lines);
        if (!std::regex_search(text, port, std::regex("on port ([0-9]+)"))) {
            throw std::runtime_error("server did not start: " + text);
        }
        origin = "https://127.0.0.1:" + port[1].str();
    }
    ~ServerProcess() {
        g_subprocess_send_signal(_process, SIGTERM);
        g_subprocess_wait(_process, nullptr, nullptr);
        g_object_unref(_process);
    }
    // Peak resident memory in MiB.
    double peakMiB() const {
        std::ifstream status("/proc/" + std::string(g_subprocess_get_identifier(_process)) +
                             "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("VmHWM:")) {
                return std::stod(line.substr(6)) / 1024.0;
            }
        }
        return 0;
    }

    std::string origin;

  private:
    GSubprocess* _process = nullptr;
};

struct Figures {
    std::vector<double> signInMs;
    std::vector<double> syncMs;
    int failures = 0;
};

// One simulated browser: a chain of requests, each started when the previous one answers.
class Browser {
  public:
    Browser(SoupSession* session, std::string origin, std::string user, int id, int cycles,
            Figures& figures, int& running)
        : _session(session),
          _origin(std::move(origin)),
          _user(std::move(user)),
          _id(id),
          _cyclesLeft(cycles),
          _figures(figures),
          _running(running) {}

    void signIn() {
        ++_running;
        send("POST", "/api/account/login",
             Json{{"username", _user}, {"password", "bench password"}}.dump(), true);
    }

    void startSync() {
        if (!_token.empty()) {
            ++_running;
            pull();
        }
    }

  private:
    void send(const char* method, const std::string& path, const std::string& body,
              bool signIn = false) {
        SoupMessage* message = soup_message_new(method, (_origin + path).c_str());
        if (!_token.empty()) {
            soup_message_headers_append(soup_message_get_request_headers(message), "Authorization",
                                        ("Bearer " + _token).c_str());
        }
        if (!body.empty()) {
            GBytes* bytes = g_bytes_new(body.data(), body.size());
            soup_message_set_request_body_from_bytes(message, "application/json", bytes);
            g_bytes_unref(bytes);
        }
        _signIn = signIn;
        _sent = Steady::now();
        soup_session_send_and_read_async(_session, message, G_PRIORITY_DEFAULT, nullptr,
                                         &Browser::onAnswer, this);
        g_object_unref(message);
    }

    static void onAnswer(GObject* session, GAsyncResult* result, gpointer self) {
        auto* browser = static_cast<Browser*>(self);
        const double ms =
            std::chrono::duration<double, std::milli>(Steady::now() - browser->_sent).count();
        (browser->_signIn ? browser->_figures.signInMs : browser->_figures.syncMs).push_back(ms);
        GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(session), result, nullptr);
        Json answer;
        if (bytes != nullptr) {
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            answer = Json::parse(std::string(data, size), nullptr, false);
            g_bytes_unref(bytes);
        }
        if (!answer.is_object() || answer.value("ok", false) != true) {
            ++browser->_figures.failures;
            --browser->_running;
            return;
        }
        browser->next(answer);
    }

    void next(const Json& answer) {
        if (_token.empty()) {
            _token = answer.value("session_token", "");
            --_running;  // signed in: waits for the others before syncing
            return;
        }
        if (_pulling) {
            _cursor = answer.value("cursor", _cursor);
            if (answer.value("has_more", false)) {
                pull();
            } else {
                _pulling = false;
                _pushed = 0;
                push();
            }
            return;
        }
        if (_pushed < bookmarksPerCycle) {
            push();
        } else if (--_cyclesLeft > 0) {
            pull();
        } else {
            --_running;
        }
    }

    void pull() {
        _pulling = true;
        send("GET", "/api/account/browser/sync?cursor=" + std::to_string(_cursor), "");
    }

    void push() {
        Json changes = Json::array();
        const std::int64_t now = g_get_real_time() / 1000;
        for (int i = 0; i < slice; ++i, ++_pushed) {
            char id[40];
            std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012d", _id, _pushed);
            changes.push_back({{"kind", "bookmark"},
                               {"value",
                                {{"bookmark_id", id},
                                 {"title", "Bookmark " + std::to_string(_pushed)},
                                 {"url", "https://example.com/page/" + std::to_string(_pushed)},
                                 {"folder_id", ""},
                                 {"sort_order", _pushed},
                                 {"created_at", now},
                                 {"updated_at", now + _cyclesLeft},
                                 {"deleted", false}}}});
        }
        send("POST", "/api/account/browser/sync", Json{{"changes", changes}}.dump());
    }

    SoupSession* _session;
    std::string _origin;
    std::string _user;
    int _id;
    int _cyclesLeft;
    Figures& _figures;
    int& _running;
    std::string _token;
    std::int64_t _cursor = 0;
    int _pushed = 0;
    bool _pulling = false;
    bool _signIn = false;
    Steady::time_point _sent;
};

void createAccounts(const qs::StoreLocation& location, int accounts) {
    location.prepare(g_get_real_time() / 1000);
    const qs::PasswordHasher hasher;
    const std::string hash = hasher.hash("bench password");  // one hash: the cost is per sign-in
    auto store = location.open();
    for (int i = 0; i < accounts; ++i) {
        store->createAccount({0, "user" + std::to_string(i), "", hash, std::nullopt, 1});
    }
}

double selectOneMs(const qs::StoreLocation& location, const std::string& url,
                   const std::string& file) {
    constexpr int rounds = 2000;
    const auto started = Steady::now();
    if (location.postgres()) {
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

double run(const std::string& name, int processes, const std::string& databaseUrl, int clients,
           int cycles) {
    quillfern::test::TempDir dir;
    const qs::StoreLocation location(dir.path(), databaseUrl);
    createAccounts(location, (clients + devicesPerAccount - 1) / devicesPerAccount);
    const std::vector<std::string> store =
        databaseUrl.empty() ? std::vector<std::string>{"--data", dir.path().string()}
                            : std::vector<std::string>{"--database", databaseUrl};
    std::vector<std::unique_ptr<ServerProcess>> servers;
    for (int i = 0; i < processes; ++i) {
        servers.push_back(std::make_unique<ServerProcess>(store));
    }
    GTlsDatabase* trust = g_tls_file_database_new((tls + "ca.pem").c_str(), nullptr);
    SoupSession* session =
        soup_session_new_with_options("max-conns", clients + 8, "max-conns-per-host", clients + 8,
                                      "tls-database", trust, "timeout", 120, nullptr);
    g_object_unref(trust);
    Figures figures;
    int running = 0;
    std::vector<std::unique_ptr<Browser>> browsers;
    for (int i = 0; i < clients; ++i) {
        browsers.push_back(std::make_unique<Browser>(
            session, servers[static_cast<std::size_t>(i % processes)]->origin,
            "user" + std::to_string(i / devicesPerAccount), i, cycles, figures, running));
    }
    // Everyone signs in at once, then everyone syncs at once: the two phases are timed apart,
    // since Argon2id is meant to take the machine's time while it runs.
    const auto wait = [&]() {
        while (running > 0) {
            g_main_context_iteration(nullptr, TRUE);
        }
    };
    const auto signInStarted = Steady::now();
    for (auto& browser : browsers) {
        browser->signIn();
    }
    wait();
    const double signInSeconds =
        std::chrono::duration<double>(Steady::now() - signInStarted).count();
    const auto started = Steady::now();
    for (auto& browser : browsers) {
        browser->startSync();
    }
    wait();
    const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
    const std::size_t requests = figures.syncMs.size();
    double memory = 0;
    for (const auto& server : servers) {
        memory += server->peakMiB();
    }
    const double selectOne = selectOneMs(location, databaseUrl,
                                         (dir.path() / qs::StoreLocation::sqliteFileName).string());
    const double rate = static_cast<double>(requests) / seconds;
    std::printf(
        "%-24s sign-in: %zu in %5.1f s, p50 %6.0f p99 %6.0f ms | sync: %6zu requests in %5.1f s, "
        "%5.0f req/s, p50 %6.1f p99 %6.1f ms | failures %d | server peak %4.0f MiB | SELECT 1 "
        "%.3f ms\n",
        name.c_str(), figures.signInMs.size(), signInSeconds, percentile(figures.signInMs, 0.5),
        percentile(figures.signInMs, 0.99), requests, seconds, rate,
        percentile(figures.syncMs, 0.5), percentile(figures.syncMs, 0.99), figures.failures, memory,
        selectOne);
    std::fflush(stdout);
    g_object_unref(session);
    return rate;
}

// A fresh database on the benchmark's PostgreSQL server.
std::string freshDatabase(const std::string& admin, const std::string& name) {
    qs::PostgresConnection connection(admin);
    connection.execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    connection.execute("CREATE DATABASE " + name);
    return admin.substr(0, admin.rfind('/') + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 200;
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 1;
    std::printf("%d clients, %d cycle(s) of %d bookmarks each, %d devices per account\n", clients,
                cycles, bookmarksPerCycle, devicesPerAccount);
    run("SQLite, 1 process", 1, "", clients, cycles);
    const char* admin = std::getenv("QUILLFERN_TEST_POSTGRES");
    if (admin == nullptr) {
        std::printf("PostgreSQL: skipped (run under scripts/with-postgres)\n");
        return 0;
    }
    const double one =
        run("PostgreSQL, 1 process", 1, freshDatabase(admin, "qf_bench_one"), clients, cycles);
    const double two =
        run("PostgreSQL, 2 processes", 2, freshDatabase(admin, "qf_bench_two"), clients, cycles);
    std::printf("two processes / one: %.2fx\n", two / one);
    return 0;
}
