/*
 * Builds the account service that client-side tests talk to, chosen by ServiceKind: either
 * AccountTestService, which answers from its own scripted state, or the real AccountServer in this
 * process on SQLite or PostgreSQL. Both sit behind AccountServiceUnderTest, so the same cases add
 * users, open and check sessions and read a user's change log the same way on each. RealServer
 * writes accounts straight into its store but signs in, checks sessions and reads changes only
 * through the HTTP API, using the passwords it remembered in addUser. When its database can't be
 * reached it starts no server and no client, so then only unavailable() and origin() may be
 * called.
 */
#include <map>
#include <optional>

#include "http/account_server.h"
#include "server_fixture.h"
#include "server_test_client.h"
#include "support/account_service_under_test.h"
#include "support/account_test_service.h"
#include "support/temp_dir.h"
#include "test_database.h"

namespace quillfern::test {
namespace {

std::string maskedEmail(const std::string& name) {
    return name.substr(0, 1) + "***@example.com";
}

// Passes each call on to an AccountTestService; the users it adds have no second factor.
class ScriptableService : public AccountServiceUnderTest {
  public:
    std::string origin() const override { return _service.origin(); }
    void addUser(const std::string& name, const std::string& password) override {
        _service.addUser({name, password, maskedEmail(name), std::nullopt});
    }
    std::string createSession(const std::string& name, const std::string& platform) override {
        return _service.createSession(name, platform);
    }
    bool hasSession(const std::string& token) override { return _service.hasSession(token); }
    std::vector<nlohmann::ordered_json> changes(const std::string& name) override {
        return _service.changes(name);
    }

  private:
    AccountTestService _service;
};

// The real server in this process, at its lowest password cost, asked only through its API.
class RealServer : public AccountServiceUnderTest {
  public:
    // Members are built in declaration order, so _dir, _database and _clock exist before the
    // server is emplaced with them.
    explicit RealServer(ServerStorage storage) : _database(storage) {
        if (!_database.unavailable()) {
            _server.emplace(testServerSettings(_dir, _database), _clock);
            _client.emplace(_server->origin());
        }
    }

    std::string unavailable() const override {
        return _database.unavailable() ? TestDatabase::missingServer : "";
    }
    // Read by the fixtures' members before a case can skip, so empty rather than missing.
    std::string origin() const override { return _server ? _server->origin() : ""; }
    void addUser(const std::string& name, const std::string& password) override {
        // Creates the account directly in the store, as ServerFixture::addUser does, and keeps the
        // password for the sign-ins made later through the API.
        auto store = _server->stores().borrow();
        _server->accounts().createAccount(*store, name, password, name + "@example.com");
        _passwords[name] = password;
    }
    std::string createSession(const std::string& name, const std::string& platform) override {
        // Signs in the way a browser does, with the platform given; a refusal is recorded as a
        // test failure and yields an empty token.
        const ServerAnswer answer =
            _client->post("/api/account/login", {{"username", name},
                                                 {"password", _passwords.at(name)},
                                                 {"login_purpose", "WEB_ACCOUNT_2FA"},
                                                 {"client_context", "QUILLFERN_BROWSER_MACOS"},
                                                 {"client_platform", platform}});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json().value("session_token", "");
    }
    bool hasSession(const std::string& token) override {
        // A token counts as a session exactly when the profile endpoint accepts it.
        return _client->get("/api/account/browser/profile", token).status == 200;
    }
    std::vector<nlohmann::ordered_json> changes(const std::string& name) override {
        // Reads with its own linux session, which is logged out again at the end so the call
        // leaves no session behind.
        const std::string token = createSession(name, "linux");
        std::vector<nlohmann::ordered_json> log;
        std::int64_t cursor = 0;
        // Paging starts at cursor 0; each answer's cursor goes into the next request until
        // has_more is false or absent.
        for (bool more = true; more;) {
            const auto page =
                _client->get("/api/account/browser/sync?cursor=" + std::to_string(cursor), token)
                    .json();
            for (const auto& change : page.at("changes")) {
                log.push_back(change);
            }
            cursor = page.at("cursor").get<std::int64_t>();
            more = page.value("has_more", false);
        }
        _client->post("/api/account/logout", nlohmann::ordered_json::object(), token);
        return log;
    }

  private:
    TempDir _dir;
    TestDatabase _database;
    ServerManualClock _clock;
    std::optional<server::AccountServer> _server;
    std::optional<ServerTestClient> _client;
    std::map<std::string, std::string> _passwords;
};

}  // namespace

// Every kind of service, the real server included, reports AccountTestService's CA file.
std::filesystem::path AccountServiceUnderTest::caFile() const {
    return AccountTestService::caFile();
}

std::unique_ptr<AccountServiceUnderTest> startAccountService(ServiceKind kind) {
    switch (kind) {
        case ServiceKind::testService:
            return std::make_unique<ScriptableService>();
        case ServiceKind::serverSqlite:
            return std::make_unique<RealServer>(ServerStorage::sqlite);
        case ServiceKind::serverPostgres:
            return std::make_unique<RealServer>(ServerStorage::postgres);
    }
    // Reached only for a value outside the three enumerators.
    return nullptr;
}

// Names the parameterized cases after the service they ran against.
std::string serviceName(const ::testing::TestParamInfo<ServiceKind>& info) {
    switch (info.param) {
        case ServiceKind::testService:
            return "TestService";
        case ServiceKind::serverSqlite:
            return "ServerOnSQLite";
        case ServiceKind::serverPostgres:
            return "ServerOnPostgreSQL";
    }
    return "Unknown";
}

}  // namespace quillfern::test
