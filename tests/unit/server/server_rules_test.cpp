// The account server's rules that need no network: one-time codes, the change-record reader,
// request-body limits, user names, the store's migrations, the choice of what a push writes and
// the grouped commits of pushes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "http/round_robin_queue.h"
#include "protocol/api_error.h"
#include "protocol/change_record.h"
#include "protocol/json_body.h"
#include "service/usernames.h"
#include "storage/push_plan.h"
#include "storage/sqlite_account_store.h"
#include "storage/sqlite_commit_group.h"
#include "storage/store_location.h"
#include "support/password_hasher.h"
#include "support/temp_dir.h"
#include "support/totp.h"

using namespace quillfern::server;

namespace {

// Runs `call` and returns the code of the ApiError it throws, or an empty string when it returns
// normally; any other exception passes through to the test.
std::string errorCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const ApiError& error) {
        return error.code();
    }
    return "";
}

// A bookmark value that passes every check; its id mixes upper- and lower-case hex and its address
// has a port, query and fragment, so each case can break one member from a valid start.
Json bookmarkValue() {
    return {{"bookmark_id", "3F2A9C1E-07b4-4d2a-9e1f-5b6c7d8e9fa0"},
            {"title", "Title"},
            {"url", "https://example.com:8443/path?q=1#f"},
            {"folder_id", ""},
            {"sort_order", 3},
            {"created_at", 1},
            {"updated_at", 2},
            {"deleted", false}};
}

}  // namespace

// stepAt takes milliseconds, hence seconds * 1000; each expected code is the last six digits of
// the eight-digit value for that time.
TEST(Totp, MatchesTheRfc6238Vectors) {
    // RFC 6238 appendix B, SHA-1 key "12345678901234567890", the last six of eight digits.
    const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    const std::vector<std::pair<std::int64_t, std::string>> vectors{
        {59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
        {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"}};
    for (const auto& [seconds, code] : vectors) {
        EXPECT_EQ(Totp::code(secret, Totp::stepAt(seconds * 1000)), code) << seconds;
    }
    // A secret that isn't Base32 gives no code rather than throwing.
    EXPECT_EQ(Totp::code("not base32!", 1), std::nullopt);
}

TEST(Totp, AcceptsOneStepOfDriftEitherWay) {
    const std::string secret = Totp::newSecret();
    EXPECT_EQ(secret.size(), 32u);
    // Fifteen seconds into its 30-second step, well away from either boundary.
    const std::int64_t now = 1'800'000'015'000;
    const std::int64_t step = Totp::stepAt(now);
    // matchingStep finds the step a code belongs to within one step either side of now's step, and
    // nothing for codes two steps away.
    for (int offset : {-1, 0, 1}) {
        EXPECT_EQ(Totp::matchingStep(secret, *Totp::code(secret, step + offset), now),
                  step + offset);
    }
    for (int offset : {-2, 2}) {
        EXPECT_EQ(Totp::matchingStep(secret, *Totp::code(secret, step + offset), now),
                  std::nullopt);
    }
    // The provisioning address percent-encodes the blank in the issuer, both in the label and in
    // the issuer parameter.
    EXPECT_EQ(Totp::address("Quillfern example.org", "alice", "ABC"),
              "otpauth://totp/Quillfern%20example.org:alice?secret=ABC&issuer=Quillfern%20"
              "example.org&algorithm=SHA1&digits=6&period=30");
}

TEST(ChangeRecord, KeepsExactlyTheWireMembers) {
    Json value = bookmarkValue();
    // A member outside the wire format is dropped from the stored record, not refused.
    value["extra"] = "dropped";
    const SyncItem item = readChangeRecord({{"kind", "bookmark"}, {"value", value}});
    EXPECT_EQ(item.kind, "bookmark");
    // The item key keeps the id's upper-case letters as sent.
    EXPECT_EQ(item.itemKey, "3F2A9C1E-07b4-4d2a-9e1f-5b6c7d8e9fa0");
    EXPECT_EQ(item.updatedAt, 2);
    value.erase("extra");
    // record holds the serialized change with the wire members only.
    EXPECT_EQ(Json::parse(item.record), (Json{{"kind", "bookmark"}, {"value", value}}));

    const SyncItem preference =
        readChangeRecord({{"kind", "preference"},
                          {"value", {{"key", "ad_block"}, {"value", false}, {"updated_at", 9}}}});
    // For a preference, its key member is the item key.
    EXPECT_EQ(preference.itemKey, "ad_block");
}

TEST(ChangeRecord, RefusesWhatNoBrowserSends) {
    struct Case {
        std::string name;
        std::function<void(Json&)> change;
    };
    const std::vector<Case> cases{
        {"short id", [](Json& v) { v["bookmark_id"] = "3f2a9c1e"; }},
        {"id with a letter beyond f",
         [](Json& v) { v["bookmark_id"] = "3f2a9c1e-07b4-4d2a-9e1f-5b6c7d8e9fag"; }},
        {"url missing", [](Json& v) { v.erase("url"); }},
        {"ftp address", [](Json& v) { v["url"] = "ftp://example.com/"; }},
        {"no host", [](Json& v) { v["url"] = "http:///path"; }},
        {"user information", [](Json& v) { v["url"] = "https://a:b@example.com/"; }},
        {"address of 2,049 characters",
         [](Json& v) { v["url"] = "https://example.com/" + std::string(2049 - 20, 'a'); }},
        {"title of 301 characters", [](Json& v) { v["title"] = std::string(301, 't'); }},
        {"deleted as text", [](Json& v) { v["deleted"] = "false"; }},
        {"time as text", [](Json& v) { v["updated_at"] = "2"; }},
        {"negative time", [](Json& v) { v["updated_at"] = -1; }},
        {"sort order fractional", [](Json& v) { v["sort_order"] = 0.5; }},
    };
    for (const Case& c : cases) {
        Json value = bookmarkValue();
        c.change(value);
        EXPECT_EQ(errorCode([&] {
                      readChangeRecord({{"kind", "bookmark"}, {"value", value}});
                  }),
                  "change_invalid")
            << c.name;
    }
    // A deletion needs no address, and a title of 300 emoji (600 UTF-16 units) is too long.
    Json deletion = bookmarkValue();
    deletion["deleted"] = true;
    // A deleted bookmark passes with an empty address.
    deletion["url"] = "";
    EXPECT_NO_THROW(readChangeRecord({{"kind", "bookmark"}, {"value", deletion}}));
    Json emoji = bookmarkValue();
    std::string title;
    // Each emoji is four UTF-8 bytes and two UTF-16 units: 150 of them make 300 units and pass,
    // while 151 make 302 and are refused, so the title limit is counted in UTF-16 units.
    for (int i = 0; i < 150; ++i) {
        title += "\xF0\x9F\x98\x80";
    }
    emoji["title"] = title;
    EXPECT_NO_THROW(readChangeRecord({{"kind", "bookmark"}, {"value", emoji}}));
    emoji["title"] = title + "\xF0\x9F\x98\x80";
    EXPECT_EQ(errorCode([&] {
                  readChangeRecord({{"kind", "bookmark"}, {"value", emoji}});
              }),
              "change_invalid");

    // Whole records that are refused: an unknown kind, a bookmark without value, a non-object, and
    // preferences whose key or value the reader doesn't accept.
    for (const Json& record :
         {Json{{"kind", "folder"}, {"value", Json::object()}}, Json{{"kind", "bookmark"}},
          Json::array(),
          Json{{"kind", "preference"},
               {"value", {{"key", "locale"}, {"value", "en"}, {"updated_at", 1}}}},
          Json{{"kind", "preference"},
               {"value", {{"key", "ad_block"}, {"value", "true"}, {"updated_at", 1}}}},
          Json{{"kind", "preference"},
               {"value", {{"key", "search_engine"}, {"value", "yahoo"}, {"updated_at", 1}}}}}) {
        EXPECT_EQ(errorCode([&] { readChangeRecord(record); }), "change_invalid") << record.dump();
    }
}

TEST(JsonBody, OnlyObjectsOfBoundedDepthInStrictUtf8) {
    // The object plus seven arrays makes eight containers and is accepted; one more array, nine in
    // all, is refused.
    EXPECT_NO_THROW(parseJsonObject(R"({"a":[[[[[[[1]]]]]]]})"));  // eight containers
    EXPECT_EQ(errorCode([] { parseJsonObject(R"({"a":[[[[[[[[1]]]]]]]]})"); }), "invalid_request");
    EXPECT_EQ(errorCode([] { parseJsonObject("[1]"); }), "invalid_request");
    EXPECT_EQ(errorCode([] { parseJsonObject(""); }), "invalid_request");
    // A lone 0xC3 lead byte without its continuation byte is not valid UTF-8.
    EXPECT_EQ(errorCode([] { parseJsonObject("{\"a\":\"\xc3\"}"); }), "invalid_request");
    // Text after the object makes the whole body invalid.
    EXPECT_EQ(errorCode([] { parseJsonObject(R"({"a":1} trailing)"); }), "invalid_request");
}

TEST(Usernames, CanonicalFormAndWhatANewNameMayBe) {
    // The canonical form drops surrounding blanks and tabs and lowers the case.
    EXPECT_EQ(canonicalUsername("  Alice\t"), "alice");
    EXPECT_EQ(newUsername("Bob.Smith-2"), "bob.smith-2");
    // Refused: two characters, a leading hyphen, blanks, a non-ASCII letter, an @, and 33
    // characters.
    for (const char* refused :
         {"ab", "-abc", "a b c", "ålice", "a@b.c", "abcdefghijklmnopqrstuvwxyz1234567"}) {
        EXPECT_EQ(newUsername(refused), std::nullopt) << refused;
    }
    EXPECT_EQ(maskedEmail("alice@example.com"), "a***@example.com");
    // An empty address masks to an empty string.
    EXPECT_EQ(maskedEmail(""), "");
}

TEST(StoreMigrations, ApplyOnceAndKeepData) {
    quillfern::test::TempDir dir;
    const StoreLocation location(dir.path() / "data", "");
    location.prepare(1);
    location.open()->createAccount({0, "alice", "", "hash", std::nullopt, 1});
    location.prepare(2);  // a restart: nothing applied twice, nothing lost
    EXPECT_TRUE(location.open()->findAccount("alice").has_value());
    // Opens the SQLite file directly to read the migration table the store keeps.
    SqliteDatabase database(dir.path() / "data" / StoreLocation::sqliteFileName);
    SqliteStatement versions(database, "SELECT COUNT(*), MAX(version) FROM schema_migrations");
    ASSERT_TRUE(versions.step());
    // One row with version 1: the second prepare applied nothing again.
    EXPECT_EQ(versions.integer(0), 1);
    EXPECT_EQ(versions.integer(1), 1);
    // A recorded migration version this code doesn't have makes prepare throw StoreError instead
    // of running on that store.
    database.execute("INSERT INTO schema_migrations VALUES (99, 0)");
    EXPECT_THROW(location.prepare(3), StoreError);
}

TEST(PushPlan, TakesNewerChangesInOrderAndKeepsTheLastOfAKey) {
    // Each record is key@time, so the rows show which change got which position.
    const auto item = [](const char* key, std::int64_t at) {
        return SyncItem{"bookmark", key, at, std::string(key) + "@" + std::to_string(at)};
    };
    struct Case {
        const char* name;
        std::map<PushPlan::Key, std::int64_t> stored;
        std::vector<SyncItem> items;
        std::vector<std::pair<std::string, std::int64_t>> rows;  // record, position
        int taken;
    };
    // Traced with the log ending at 10: in the fourth case a@1 takes 11, b@1 takes 12 and a@2
    // takes 13 and replaces a@1, leaving rows b@1 at 12 and a@2 at 13 with three taken; in the
    // fifth, a@1 is older and the second a@2 equal, so only a@2 at 11 is taken.
    const std::vector<Case> cases{
        {"new keys take the next positions",
         {},
         {item("a", 5), item("b", 1)},
         {{"a@5", 11}, {"b@1", 12}},
         2},
        {"the log's newer or equal change stays",
         {{{"bookmark", "a"}, 5}, {{"bookmark", "b"}, 5}},
         {item("a", 5), item("b", 4)},
         {},
         0},
        {"a newer change replaces the stored one",
         {{{"bookmark", "a"}, 5}},
         {item("a", 6)},
         {{"a@6", 11}},
         1},
        {"a key twice, newer second: the second stays, the first's position is a gap",
         {},
         {item("a", 1), item("b", 1), item("a", 2)},
         {{"b@1", 12}, {"a@2", 13}},
         3},
        {"a key twice, older or equal second: the first stays",
         {},
         {item("a", 2), item("a", 1), item("a", 2)},
         {{"a@2", 11}},
         1},
        {"kinds are apart", {{{"preference", "a"}, 9}}, {item("a", 1)}, {{"a@1", 11}}, 1},
    };
    for (const Case& test : cases) {
        // The log ends at 10, so positions start at 11; logEnd is 10 plus every position taken,
        // including those left as gaps.
        const PushPlan plan(test.items, test.stored, 10);
        std::vector<std::pair<std::string, std::int64_t>> rows;
        for (const auto& row : plan.rows()) {
            rows.emplace_back(row.item->record, row.position);
        }
        EXPECT_EQ(rows, test.rows) << test.name;
        EXPECT_EQ(plan.taken(), test.taken) << test.name;
        EXPECT_EQ(plan.logEnd(), 10 + test.taken) << test.name;
    }
}

// Sixteen threads, each on its own connection to one file with one shared lock, commit 20 inserts
// apiece through one group; key 507, writer 5's round 7, inserts its row and then throws.
TEST(SqliteCommitGroup, EachWriteLandsOnceAndAFailedOneAlone) {
    quillfern::test::TempDir dir;
    const auto file = dir.path() / "group.sqlite3";
    const auto lock = std::make_shared<std::recursive_mutex>();
    SqliteDatabase(file, lock).execute("CREATE TABLE landed (writer INTEGER PRIMARY KEY)");
    SqliteCommitGroup group;
    constexpr int writers = 16;
    constexpr int failing = 5;
    std::vector<int> results(writers, -1);
    std::vector<std::string> errors(writers);
    {
        std::vector<std::jthread> threads;
        for (int writer = 0; writer < writers; ++writer) {
            threads.emplace_back([&, writer] {
                SqliteDatabase connection(file, lock);
                for (int round = 0; round < 20; ++round) {
                    const int key = writer * 100 + round;
                    try {
                        // Only the last assignment remains, so each writer's slot ends with its
                        // round-19 key; writer 5's failing round sets no result.
                        results[writer] = group.run(connection, [key](SqliteDatabase& db) {
                            db.run("INSERT INTO landed VALUES (?)", {std::int64_t{key}});
                            // The row is already inserted when this throws, so the group has to
                            // undo it without losing any other writer's insert.
                            if (key == failing * 100 + 7) {
                                throw std::runtime_error("refused");
                            }
                            return key;
                        });
                    } catch (const std::runtime_error& error) {
                        errors[writer] = error.what();
                    }
                }
            });
        }
    }
    SqliteDatabase reader(file, lock);
    // SUM(writer = 507) counts rows holding the refused key, which must be none.
    SqliteStatement count(reader, "SELECT COUNT(*), SUM(writer = 507) FROM landed");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), writers * 20 - 1);  // every write but the refused one
    EXPECT_EQ(count.integer(1), 0);
    for (int writer = 0; writer < writers; ++writer) {
        EXPECT_EQ(results[writer], writer * 100 + 19) << writer;  // its own result came back
        // Only writer 5 caught the exception, with its own message.
        EXPECT_EQ(errors[writer], writer == failing ? "refused" : "") << writer;
    }
}

TEST(PasswordHasher, StoresArgon2idAtTheInteractiveCost) {
    // A default-constructed hasher uses the interactive cost named in the prefix.
    const PasswordHasher hasher;
    const std::string hash = hasher.hash("correct horse");
    EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << hash;
    EXPECT_NE(hasher.hash("correct horse"), hash);  // salted
    EXPECT_TRUE(hasher.verify(hash, "correct horse"));
    // A trailing blank makes a different password.
    EXPECT_FALSE(hasher.verify(hash, "correct horse "));
    // A string that isn't a hash is refused with false, not an exception.
    EXPECT_FALSE(hasher.verify("not a hash", "correct horse"));
}

TEST(RoundRobinQueue, AnotherAddressWaitsOneTurnWhateverOneAddressQueued) {
    RoundRobinQueue<std::string> queue;
    // Eighty items from one address, then one from another: pop takes the addresses in turn, so
    // the second address's item comes right after the first flood item however many were queued.
    for (int i = 0; i < 80; ++i) {
        queue.push("203.0.113.80", "flood " + std::to_string(i));
    }
    queue.push("198.51.100.7", "sign-in");
    std::vector<std::string> order;
    // pop gives an empty optional once the queue is empty, which ends the loop.
    while (auto item = queue.pop()) {
        order.push_back(*item);
    }
    ASSERT_EQ(order.size(), 81u);
    EXPECT_EQ(order[0], "flood 0");
    EXPECT_EQ(order[1], "sign-in");
    // One address's own items keep their order.
    EXPECT_EQ(order[2], "flood 1");
    EXPECT_EQ(order[80], "flood 79");
}
