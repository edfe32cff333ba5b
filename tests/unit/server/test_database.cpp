/*
 * Gives a PostgreSQL-backed test its own throwaway database. The constructor creates a randomly
 * named database through the admin URL in QUILLFERN_TEST_POSTGRES and derives a URL for it, and
 * the destructor drops it. For other storage it does nothing, and without the variable it only
 * marks itself unavailable.
 */
#include "test_database.h"

#include <cstdlib>

#include "storage/postgres_connection.h"
#include "support/secrets.h"

namespace quillfern::test {

TestDatabase::TestDatabase(ServerStorage storage) {
    if (storage != ServerStorage::postgres) {
        return;
    }
    const char* admin = std::getenv("QUILLFERN_TEST_POSTGRES");
    if (admin == nullptr || *admin == '\0') {
        _unavailable = true;
        return;
    }
    _adminUrl = admin;
    // Sixteen hex characters from a hash of 8 random bytes make the name unique per run and keep
    // it to characters that can go into SQL unquoted.
    std::string suffix = server::sha256Hex(server::randomBytes(8)).substr(0, 16);
    _name = "qf_test_" + suffix;
    server::PostgresConnection(_adminUrl).execute("CREATE DATABASE " + _name);
    // Replaces everything after the admin URL's last '/' with the new name, so ".../postgres"
    // becomes ".../qf_test_<suffix>".
    _url = _adminUrl.substr(0, _adminUrl.rfind('/') + 1) + _name;
}

TestDatabase::~TestDatabase() {
    // _name stays empty for other storage and when no admin URL was given, so nothing is dropped
    // then.
    if (!_name.empty()) {
        try {
            // FORCE drops the database even while servers still hold connections to it.
            server::PostgresConnection(_adminUrl).execute("DROP DATABASE " + _name +
                                                          " WITH (FORCE)");
        } catch (const std::exception&) {
            // Left behind in the throwaway cluster, which goes away with the test run.
        }
    }
}

}  // namespace quillfern::test
