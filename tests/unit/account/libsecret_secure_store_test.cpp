/*
 * Exercises LibsecretSecureStore against a real keyring. Items carry a "key" attribute and, as
 * itemsOf shows, a "profile" attribute holding the profile's data directory. The fixture therefore
 * keeps stores for two temporary profiles and the standard one, and clears both test keys from all
 * of them and from unprofiled items before and after each test. The tests cover persistence,
 * separation by key and by profile, the one-time takeover of an old unprofiled item, and where the
 * secret is stored.
 */
#include "platform/libsecret_secure_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <map>

#include "support/run_task.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using test::runTask;

// The schema as items were written before profiles were told apart: the key alone.
const SecretSchema unprofiledSchema = {
    "net.quillfern.Browser.Secret",
    SECRET_SCHEMA_NONE,
    {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};

// These run against the real keyring of the test's private D-Bus session
// (scripts/in-test-session). Each test has profiles of its own, and keys of its own for the
// default profile, and removes what it wrote. Blocking libsecret calls are fine here: the test
// is the only thing on its loop.
class LibsecretSecureStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With no session bus address there is no keyring to reach, so the test is skipped rather
        // than failed.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "needs a D-Bus session with an unlocked keyring";
        }
        // Clearing first removes items an earlier aborted run may have left, which would otherwise
        // be read back as stale secrets.
        removeEverything();
    }
    void TearDown() override {
        // TearDown still runs for a skipped test, and without this check it would make D-Bus calls
        // with no session.
        if (!IsSkipped()) {
            removeEverything();
        }
    }

    void removeEverything() {
        for (const std::string& name : {key, otherKey}) {
            for (LibsecretSecureStore* store : {&store, &second, &standard}) {
                runTask(store->remove(name));
            }
            // Matching on the key attribute alone, this also clears the unprofiled items that no
            // profile's store removes.
            secret_password_clear_sync(&unprofiledSchema, nullptr, nullptr, "key", name.c_str(),
                                       nullptr);
        }
    }

    void writeUnprofiled(const std::string& secret) {
        GError* error = nullptr;
        ASSERT_TRUE(secret_password_store_sync(&unprofiledSchema, SECRET_COLLECTION_DEFAULT,
                                               "old item", secret.c_str(), nullptr, &error, "key",
                                               key.c_str(), nullptr));
    }

    // Every item of `key`, by its "profile" attribute ("" for none), with its secret.
    std::multimap<std::string, std::string> itemsOf(const std::string& name) {
        GError* error = nullptr;
        // A search on the key attribute alone matches items whatever their profile attribute.
        // SECRET_SEARCH_ALL returns every match rather than the first, and LOAD_SECRETS fetches
        // the secrets so that secret_item_get_secret below returns them.
        GList* items = secret_password_search_sync(
            &unprofiledSchema,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
            &error, "key", name.c_str(), nullptr);
        EXPECT_EQ(error, nullptr);
        std::multimap<std::string, std::string> result;
        for (GList* link = items; link != nullptr; link = link->next) {
            auto* item = static_cast<SecretItem*>(link->data);
            GHashTable* attributes = secret_item_get_attributes(item);
            const auto* profile =
                static_cast<const char*>(g_hash_table_lookup(attributes, "profile"));
            SecretValue* value = secret_item_get_secret(item);
            // The multimap keeps duplicates, so two items in one profile appear as two entries and
            // fail an equality check against one.
            result.emplace(profile == nullptr ? "" : profile, secret_value_get_text(value));
            secret_value_unref(value);
            g_hash_table_unref(attributes);
        }
        g_list_free_full(items, g_object_unref);
        return result;
    }

    test::TempDir profileDir;
    test::TempDir secondDir;
    // profile is built from profileDir, so it must stay declared after it, because members are
    // initialised in declaration order.
    ProfilePaths profile = ProfilePaths::inDirectory(profileDir.path());
    LibsecretSecureStore store{profile};
    LibsecretSecureStore second{ProfilePaths::inDirectory(secondDir.path())};
    // The standard profile is the one that takes over unprofiled items, so tests write under it
    // with their own keys and removeEverything clears them.
    LibsecretSecureStore standard{ProfilePaths::standard()};
    const std::string key = "quillfern_test_session";
    const std::string otherKey = "quillfern_test_other";
};

TEST_F(LibsecretSecureStoreTest, MissingEntryReadsAsNone) {
    EXPECT_EQ(runTask(store.read(key)), std::nullopt);
    EXPECT_NO_THROW(runTask(store.remove(key)));
}

TEST_F(LibsecretSecureStoreTest, WrittenSecretOutlivesTheStoreObjectUntilRemoved) {
    const std::string token(512, 'k');
    runTask(store.write(key, "first-token-value-0001"));
    runTask(store.write(key, token));
    // A fresh store object on the same profile reads the latest token, so the secret lives in the
    // keyring, not in the object.
    EXPECT_EQ(runTask(LibsecretSecureStore(profile).read(key)), token);
    runTask(store.remove(key));
    EXPECT_EQ(runTask(store.read(key)), std::nullopt);
}

TEST_F(LibsecretSecureStoreTest, KeysAreKeptApart) {
    runTask(store.write(key, "session-token-aaaaaaaa"));
    runTask(store.write(otherKey, "session-token-bbbbbbbb"));
    runTask(store.remove(otherKey));
    EXPECT_EQ(runTask(store.read(key)), "session-token-aaaaaaaa");
    EXPECT_EQ(runTask(store.read(otherKey)), std::nullopt);
}

TEST_F(LibsecretSecureStoreTest, ProfilesAreKeptApart) {
    runTask(store.write(key, "token-of-the-first-profile"));
    EXPECT_EQ(runTask(second.read(key)), std::nullopt);
    EXPECT_EQ(runTask(standard.read(key)), std::nullopt);

    runTask(second.write(key, "token-of-the-second-profile"));
    EXPECT_EQ(runTask(store.read(key)), "token-of-the-first-profile");
    runTask(second.remove(key));
    EXPECT_EQ(runTask(store.read(key)), "token-of-the-first-profile");
    // After the second profile removes its own item, exactly one item remains for the key, tagged
    // with the first profile's data directory.
    EXPECT_EQ(itemsOf(key), (std::multimap<std::string, std::string>{
                                {profile.data.string(), "token-of-the-first-profile"}}));
}

// An item from before profiles were told apart: the default profile takes it over once and it
// is gone afterwards, whether the default profile adopts it, already has its own item, or
// signs out; another profile never sees it.
TEST_F(LibsecretSecureStoreTest, UnprofiledItemIsTakenOverByTheDefaultProfileOnlyOnce) {
    const std::string standardProfile = ProfilePaths::standard().data.string();
    struct Case {
        const char* name;
        std::optional<std::string> ownBefore;  // the default profile's own item
        bool removeInstead;                    // sign out instead of reading
        std::optional<std::string> read;
        std::multimap<std::string, std::string> after;
    };
    const Case cases[] = {
        {"adopted",
         std::nullopt,
         false,
         "old-token-0123456789",
         {{standardProfile, "old-token-0123456789"}}},
        {"own item wins",
         "own-token-0123456789",
         false,
         "own-token-0123456789",
         {{standardProfile, "own-token-0123456789"}}},
        {"signed out", std::nullopt, true, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case leaves items behind, so each case starts by clearing the test keys.
        removeEverything();
        writeUnprofiled("old-token-0123456789");
        if (c.ownBefore) {
            runTask(standard.write(key, *c.ownBefore));
        }
        // Reading from another profile first shows that it neither returns nor adopts the old item
        // before the standard profile has touched it.
        EXPECT_EQ(runTask(store.read(key)), std::nullopt) << "another profile never sees it";
        if (c.removeInstead) {
            runTask(standard.remove(key));
        }
        // Adopted returns the old secret, own item wins returns the profile's own, and signed out
        // returns none. In every case c.after holds no "" profile entry, so the unprofiled item is
        // gone.
        EXPECT_EQ(runTask(standard.read(key)), c.read);
        EXPECT_EQ(itemsOf(key), c.after);
        // A brand-new store gives the same answer, so the outcome is kept in the keyring rather
        // than in the standard store's own state.
        EXPECT_EQ(runTask(LibsecretSecureStore(ProfilePaths::standard()).read(key)), c.read)
            << "the next start reads the same";
    }
}

TEST_F(LibsecretSecureStoreTest, SecretIsStoredAsPlainTextInTheDefaultCollection) {
    // Non-ASCII text, including a character outside the Basic Multilingual Plane, checks that the
    // secret round-trips as UTF-8 text.
    const std::string secret = "Grüße-🌿-token-value";
    runTask(store.write(key, secret));
    EXPECT_EQ(itemsOf(key),
              (std::multimap<std::string, std::string>{{profile.data.string(), secret}}));

    GError* error = nullptr;
    GList* items = secret_password_search_sync(&unprofiledSchema, SECRET_SEARCH_ALL, nullptr,
                                               &error, "key", key.c_str(), nullptr);
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(g_list_length(items), 1u);
    auto* item = static_cast<SecretItem*>(items->data);
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    const std::string collectionPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
    // An item's D-Bus object path lies under the path of its collection, so this prefix check
    // shows the item sits in the collection behind the default alias.
    EXPECT_TRUE(std::string(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)))
                    .starts_with(collectionPath + "/"));
    g_object_unref(collection);
    g_object_unref(service);
    g_list_free_full(items, g_object_unref);
}

}  // namespace
}  // namespace quillfern
