#include "platform/libsecret_secure_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

#include "support/run_task.h"

namespace quillfern {
namespace {

// These run against the real keyring of the test's private D-Bus session
// (scripts/in-test-session); each test uses keys of its own and removes them.
class LibsecretSecureStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "needs a D-Bus session with an unlocked keyring";
        }
        test::runTask(store.remove(key));
        test::runTask(store.remove(otherKey));
    }
    void TearDown() override {
        if (!IsSkipped()) {
            test::runTask(store.remove(key));
            test::runTask(store.remove(otherKey));
        }
    }

    LibsecretSecureStore store;
    const std::string key = "quillfern_test_session";
    const std::string otherKey = "quillfern_test_other";
};

TEST_F(LibsecretSecureStoreTest, MissingEntryReadsAsNone) {
    EXPECT_EQ(test::runTask(store.read(key)), std::nullopt);
    EXPECT_NO_THROW(test::runTask(store.remove(key)));
}

TEST_F(LibsecretSecureStoreTest, WrittenSecretOutlivesTheStoreObjectUntilRemoved) {
    const std::string token(512, 'k');
    test::runTask(store.write(key, "first-token-value-0001"));
    test::runTask(store.write(key, token));
    {
        LibsecretSecureStore another;
        EXPECT_EQ(test::runTask(another.read(key)), token);
    }
    test::runTask(store.remove(key));
    EXPECT_EQ(test::runTask(store.read(key)), std::nullopt);
}

TEST_F(LibsecretSecureStoreTest, KeysAreKeptApart) {
    test::runTask(store.write(key, "session-token-aaaaaaaa"));
    test::runTask(store.write(otherKey, "session-token-bbbbbbbb"));
    test::runTask(store.remove(otherKey));
    EXPECT_EQ(test::runTask(store.read(key)), "session-token-aaaaaaaa");
    EXPECT_EQ(test::runTask(store.read(otherKey)), std::nullopt);
}

TEST_F(LibsecretSecureStoreTest, SecretIsStoredAsPlainTextInTheDefaultCollection) {
    const std::string secret = "Grüße-🌿-token-value";
    test::runTask(store.write(key, secret));

    const SecretSchema schema = {
        "net.quillfern.Browser.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    GError* error = nullptr;
    // Blocking calls are fine here: the test itself is the only thing on its loop.
    GList* items = secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, &error, "key",
                                               key.c_str(), nullptr);
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(g_list_length(items), 1u);
    auto* item = static_cast<SecretItem*>(items->data);
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    const std::string collectionPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
    EXPECT_TRUE(std::string(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)))
                    .starts_with(collectionPath + "/"));
    g_object_unref(collection);
    g_object_unref(service);

    SecretValue* value =
        secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(item), nullptr, &error);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(secret_value_get_text(value)), secret);
    secret_value_unref(value);
    g_list_free_full(items, g_object_unref);
}

}  // namespace
}  // namespace quillfern
