#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillfern::test {

// The services the browser's account and sync cases run against: the account test service
// (which can also script faults, for the cases that need them) and the real account server
// on each of its stores. All on 127.0.0.1 over HTTPS with the test certificate.
enum class ServiceKind { testService, serverSqlite, serverPostgres };

// A running account service as a test of the browser's client sees it from outside.
class AccountServiceUnderTest {
  public:
    virtual ~AccountServiceUnderTest() = default;

    // Why it cannot run here (no PostgreSQL), or "".
    virtual std::string unavailable() const { return {}; }
    // Empty while unavailable.
    virtual std::string origin() const = 0;
    std::filesystem::path caFile() const;

    // An account whose e-mail address is NAME@example.com, shown as "N***@example.com".
    virtual void addUser(const std::string& name, const std::string& password) = 0;
    // A session as a sign-in from another device on `platform` makes it; gives its token.
    virtual std::string createSession(const std::string& name, const std::string& platform) = 0;
    virtual bool hasSession(const std::string& token) = 0;
    // The account's change log as a newly signed-in device reads it, oldest first.
    virtual std::vector<nlohmann::ordered_json> changes(const std::string& name) = 0;
};

std::unique_ptr<AccountServiceUnderTest> startAccountService(ServiceKind kind);

// For suites whose cases run against each service.
inline const auto everyAccountService = ::testing::Values(
    ServiceKind::testService, ServiceKind::serverSqlite, ServiceKind::serverPostgres);
std::string serviceName(const ::testing::TestParamInfo<ServiceKind>& info);

}  // namespace quillfern::test
