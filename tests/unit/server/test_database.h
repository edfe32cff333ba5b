#pragma once

#include <string>

namespace quillfern::test {

enum class ServerStorage { sqlite, postgres };

// The store of one test's server. PostgreSQL: a fresh database on the server that
// scripts/with-postgres started (QUILLFERN_TEST_POSTGRES), dropped afterwards; empty `url()`
// when there is no such server, and the test skips.
class TestDatabase {
  public:
    explicit TestDatabase(ServerStorage storage);
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    ~TestDatabase();

    // Why a PostgreSQL case skips, and how to run it.
    static constexpr const char* missingServer =
        "no PostgreSQL server (QUILLFERN_TEST_POSTGRES is not set): run the test under "
        "`bash scripts/with-postgres`, which starts a throwaway one, or through "
        "`dbus-run-session -- bash scripts/in-test-session build`";

    bool unavailable() const { return _unavailable; }
    const std::string& url() const { return _url; }

  private:
    std::string _adminUrl;
    std::string _name;
    std::string _url;
    bool _unavailable = false;
};

}  // namespace quillfern::test
