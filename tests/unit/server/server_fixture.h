#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/account_server.h"
#include "server_test_client.h"
#include "support/temp_dir.h"
#include "support/totp.h"
#include "test_database.h"

namespace quillfern::test {

// The server's clock in tests: moved on by hand, read from the worker threads.
class ServerManualClock : public server::Clock {
  public:
    std::int64_t nowMs() const override { return _now.load(); }
    void advance(std::int64_t ms) { _now += ms; }

  private:
    std::atomic<std::int64_t> _now{1'800'000'000'000};
};

// A server on 127.0.0.1 with the test certificate, storing in `dir` or `database`.
inline server::ServerSettings testServerSettings(const TempDir& dir, const TestDatabase& database) {
    server::ServerSettings settings;
    settings.store = server::StoreLocation(dir.path() / "data", database.url());
    // The algorithm of the real service at its lowest cost: the throttling cases sign in
    // sixty times. The real cost is checked in server_rules_test.
    settings.passwordCost = server::PasswordHasher::Cost::minimal();
    settings.listen.certFile = std::string(QUILLFERN_SOURCE_DIR) + "/tests/support/tls/server.pem";
    settings.listen.keyFile =
        std::string(QUILLFERN_SOURCE_DIR) + "/tests/support/tls/server-key.pem";
    return settings;
}

// A real account server in this process: SQLite in a fresh folder (or a fresh PostgreSQL
// database), HTTPS with the test certificate on 127.0.0.1, a manual clock; and a client of it.
class ServerFixture : public ::testing::Test {
  protected:
    // `adjust` changes the settings before the server starts.
    explicit ServerFixture(ServerStorage storage = ServerStorage::sqlite,
                           const std::function<void(server::ServerSettings&)>& adjust = {})
        : database(storage),
          server(adjusted(settings(dir, database), adjust), clock),
          client(server.origin()) {}

    void SetUp() override {
        if (database.unavailable()) {
            GTEST_SKIP() << TestDatabase::missingServer;
        }
    }

    static server::ServerSettings settings(const TempDir& dir, const TestDatabase& database) {
        return testServerSettings(dir, database);
    }
    static server::ServerSettings adjusted(
        server::ServerSettings settings,
        const std::function<void(server::ServerSettings&)>& adjust) {
        if (adjust) {
            adjust(settings);
        }
        return settings;
    }

    // Adds an account; with `secondFactor` it gets a TOTP secret, which is returned.
    std::optional<std::string> addUser(const std::string& name, const std::string& password,
                                       bool secondFactor = false) {
        auto store = server.stores().borrow();
        const std::int64_t id =
            server.accounts().createAccount(*store, name, password, name + "@example.com");
        if (!secondFactor) {
            return std::nullopt;
        }
        const std::string secret = server::Totp::newSecret();
        (*store).setTotpSecret(id, secret);
        return secret;
    }

    std::string currentCode(const std::string& secret, int stepOffset = 0) const {
        return *server::Totp::code(secret, server::Totp::stepAt(clock.nowMs()) + stepOffset);
    }

    nlohmann::ordered_json loginBody(const std::string& name, const std::string& password) const {
        return {{"username", name},
                {"password", password},
                {"login_purpose", "WEB_ACCOUNT_2FA"},
                {"client_context", "QUILLFERN_BROWSER_MACOS"},
                {"client_platform", "macos"}};
    }

    // Signs in without a second factor; gives the session token.
    std::string signIn(const std::string& name, const std::string& password) {
        const auto answer = client.post("/api/account/login", loginBody(name, password));
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json().value("session_token", "");
    }

    TempDir dir;
    TestDatabase database;
    ServerManualClock clock;
    server::AccountServer server;
    ServerTestClient client;
};

}  // namespace quillfern::test

namespace quillfern::test {

// For fixtures whose cases run on both stores.
inline std::string storageName(const ::testing::TestParamInfo<ServerStorage>& info) {
    return info.param == ServerStorage::sqlite ? "SQLite" : "PostgreSQL";
}

}  // namespace quillfern::test
