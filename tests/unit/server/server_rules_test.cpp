// The account server's rules that need no network: one-time codes, the change-record reader,
// request-body limits, user names and the store's migrations.
#include <gtest/gtest.h>

#include "protocol/api_error.h"
#include "protocol/change_record.h"
#include "protocol/json_body.h"
#include "service/usernames.h"
#include "storage/sqlite_account_store.h"
#include "storage/store_location.h"
#include "support/password_hasher.h"
#include "support/temp_dir.h"
#include "support/totp.h"

using namespace quillfern::server;

namespace {

std::string errorCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const ApiError& error) {
        return error.code();
    }
    return "";
}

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

TEST(Totp, MatchesTheRfc6238Vectors) {
    // RFC 6238 appendix B, SHA-1 key "12345678901234567890", the last six of eight digits.
    const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    const std::vector<std::pair<std::int64_t, std::string>> vectors{
        {59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
        {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"}};
    for (const auto& [seconds, code] : vectors) {
        EXPECT_EQ(Totp::code(secret, Totp::stepAt(seconds * 1000)), code) << seconds;
    }
    EXPECT_EQ(Totp::code("not base32!", 1), std::nullopt);
}

TEST(Totp, AcceptsOneStepOfDriftEitherWay) {
    const std::string secret = Totp::newSecret();
    EXPECT_EQ(secret.size(), 32u);
    const std::int64_t now = 1'800'000'015'000;
    const std::int64_t step = Totp::stepAt(now);
    for (int offset : {-1, 0, 1}) {
        EXPECT_EQ(Totp::matchingStep(secret, *Totp::code(secret, step + offset), now),
                  step + offset);
    }
    for (int offset : {-2, 2}) {
        EXPECT_EQ(Totp::matchingStep(secret, *Totp::code(secret, step + offset), now),
                  std::nullopt);
    }
    EXPECT_EQ(Totp::address("Quillfern example.org", "alice", "ABC"),
              "otpauth://totp/Quillfern%20example.org:alice?secret=ABC&issuer=Quillfern%20"
              "example.org&algorithm=SHA1&digits=6&period=30");
}

TEST(ChangeRecord, KeepsExactlyTheWireMembers) {
    Json value = bookmarkValue();
    value["extra"] = "dropped";
    const SyncItem item = readChangeRecord({{"kind", "bookmark"}, {"value", value}});
    EXPECT_EQ(item.kind, "bookmark");
    EXPECT_EQ(item.itemKey, "3F2A9C1E-07b4-4d2a-9e1f-5b6c7d8e9fa0");
    EXPECT_EQ(item.updatedAt, 2);
    value.erase("extra");
    EXPECT_EQ(Json::parse(item.record), (Json{{"kind", "bookmark"}, {"value", value}}));

    const SyncItem preference =
        readChangeRecord({{"kind", "preference"},
                          {"value", {{"key", "ad_block"}, {"value", false}, {"updated_at", 9}}}});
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
    deletion["url"] = "";
    EXPECT_NO_THROW(readChangeRecord({{"kind", "bookmark"}, {"value", deletion}}));
    Json emoji = bookmarkValue();
    std::string title;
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
    EXPECT_NO_THROW(parseJsonObject(R"({"a":[[[[[[[1]]]]]]]})"));  // eight containers
    EXPECT_EQ(errorCode([] { parseJsonObject(R"({"a":[[[[[[[[1]]]]]]]]})"); }), "invalid_request");
    EXPECT_EQ(errorCode([] { parseJsonObject("[1]"); }), "invalid_request");
    EXPECT_EQ(errorCode([] { parseJsonObject(""); }), "invalid_request");
    EXPECT_EQ(errorCode([] { parseJsonObject("{\"a\":\"\xc3\"}"); }), "invalid_request");
    EXPECT_EQ(errorCode([] { parseJsonObject(R"({"a":1} trailing)"); }), "invalid_request");
}

TEST(Usernames, CanonicalFormAndWhatANewNameMayBe) {
    EXPECT_EQ(canonicalUsername("  Alice\t"), "alice");
    EXPECT_EQ(newUsername("Bob.Smith-2"), "bob.smith-2");
    for (const char* refused :
         {"ab", "-abc", "a b c", "ålice", "a@b.c", "abcdefghijklmnopqrstuvwxyz1234567"}) {
        EXPECT_EQ(newUsername(refused), std::nullopt) << refused;
    }
    EXPECT_EQ(maskedEmail("alice@example.com"), "a***@example.com");
    EXPECT_EQ(maskedEmail(""), "");
}

TEST(StoreMigrations, ApplyOnceAndKeepData) {
    quillfern::test::TempDir dir;
    const StoreLocation location(dir.path() / "data", "");
    location.prepare(1);
    location.open()->createAccount({0, "alice", "", "hash", std::nullopt, 1});
    location.prepare(2);  // a restart: nothing applied twice, nothing lost
    EXPECT_TRUE(location.open()->findAccount("alice").has_value());
    SqliteDatabase database(dir.path() / "data" / StoreLocation::sqliteFileName);
    SqliteStatement versions(database, "SELECT COUNT(*), MAX(version) FROM schema_migrations");
    ASSERT_TRUE(versions.step());
    EXPECT_EQ(versions.integer(0), 1);
    EXPECT_EQ(versions.integer(1), 1);
    database.execute("INSERT INTO schema_migrations VALUES (99, 0)");
    EXPECT_THROW(location.prepare(3), StoreError);
}

TEST(PasswordHasher, StoresArgon2idAtTheInteractiveCost) {
    const PasswordHasher hasher;
    const std::string hash = hasher.hash("correct horse");
    EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << hash;
    EXPECT_NE(hasher.hash("correct horse"), hash);  // salted
    EXPECT_TRUE(hasher.verify(hash, "correct horse"));
    EXPECT_FALSE(hasher.verify(hash, "correct horse "));
    EXPECT_FALSE(hasher.verify("not a hash", "correct horse"));
}
