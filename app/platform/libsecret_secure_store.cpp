/*
 * Keeps secrets in the desktop keyring through libsecret's asynchronous calls, under a schema with
 * a key attribute and a profile attribute. read, write and remove each address this profile's
 * item. For the standard profile, read and remove also look up the key's items that carry no
 * profile through _findUnprofiled, and _delete removes them one by one. Each libsecret error
 * becomes a SecureStoreError.
 */
#include "platform/libsecret_secure_store.h"

#include <libsecret/secret.h>

#include <memory>

#include "async/g_error_ptr.h"
#include "async/gio_call.h"

namespace quillfern {
namespace {

constexpr const char* keyAttribute = "key";
constexpr const char* profileAttribute = "profile";

// Our own schema, so the items never mix with another application's. Lookups by key and
// profile match only items with both; a search by key alone also finds the unprofiled ones.
const SecretSchema* schema() {
    static const SecretSchema quillfernSchema = {
        "net.quillfern.Browser.Secret",
        SECRET_SCHEMA_NONE,
        {{keyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
         {profileAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &quillfernSchema;
}

// The message holds only the operation's name and libsecret's message.
void throwIfFailed(const GErrorPtr& error, const char* what) {
    if (error) {
        throw SecureStoreError(std::string("secure store ") + what + " failed: " + error->message);
    }
}

using HashTablePtr = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;

// Owns the list a search returns and each item's reference in it; items used after the search are
// retained separately.
struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// The attributes are released on return; an item without attributes counts as unprofiled.
bool hasProfile(SecretItem* item) {
    HashTablePtr attributes(secret_item_get_attributes(item), &g_hash_table_unref);
    return attributes && g_hash_table_contains(attributes.get(), profileAttribute);
}

}  // namespace

// The profile attribute is the data folder's path. Only the profile whose data folder is the
// standard one adopts items that have no profile.
LibsecretSecureStore::LibsecretSecureStore(const ProfilePaths& profile)
    : _profile(profile.data.string()),
      _adoptsUnprofiled(profile.data == ProfilePaths::standard().data) {}

Task<std::optional<std::string>> LibsecretSecureStore::read(std::string key) {
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        // Both attributes must match, so an item of another profile, or one without a profile, is
        // never returned here.
        secret_password_lookup(schema(), _cancellable.get(), done, data, keyAttribute, key.c_str(),
                               profileAttribute, _profile.c_str(), nullptr);
    });
    GErrorPtr error;
    std::unique_ptr<gchar, decltype(&secret_password_free)> secret(
        secret_password_lookup_finish(result.get(), error.out()), &secret_password_free);
    throwIfFailed(error, "read");
    std::optional<std::string> value;
    // A null secret with no error means no item matched.
    if (secret) {
        value = std::string(secret.get());
    }
    if (!_adoptsUnprofiled) {
        co_return value;
    }
    // Unprofiled items are looked up even when this profile already has a value, so that they are
    // deleted either way.
    Unprofiled unprofiled = co_await _findUnprofiled(key);
    // Kept under this profile before the old item goes, so that an interruption loses nothing.
    if (!value && unprofiled.secret) {
        co_await write(key, *unprofiled.secret);
        value = std::move(unprofiled.secret);
    }
    co_await _delete(std::move(unprofiled.items));
    co_return value;
}

Task<void> LibsecretSecureStore::write(std::string key, std::string secret) {
    // The label is what a keyring manager shows; it carries the key, never the secret.
    const std::string label = "Quillfern Browser: " + key;
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                              _cancellable.get(), done, data, keyAttribute, key.c_str(),
                              profileAttribute, _profile.c_str(), nullptr);
    });
    GErrorPtr error;
    secret_password_store_finish(result.get(), error.out());
    throwIfFailed(error, "write");
}

Task<void> LibsecretSecureStore::remove(std::string key) {
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        secret_password_clear(schema(), _cancellable.get(), done, data, keyAttribute, key.c_str(),
                              profileAttribute, _profile.c_str(), nullptr);
    });
    GErrorPtr error;
    // False without an error only means there was nothing to delete.
    secret_password_clear_finish(result.get(), error.out());
    throwIfFailed(error, "delete");
    if (_adoptsUnprofiled) {
        // Otherwise the next read would take the old item over and sign the profile in again.
        co_await _delete((co_await _findUnprofiled(key)).items);
    }
}

Task<LibsecretSecureStore::Unprofiled> LibsecretSecureStore::_findUnprofiled(
    const std::string& key) {
    // Only the key is matched, so the search also returns items of every profile; hasProfile sorts
    // them out below. The table borrows its strings, which outlive the search.
    HashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal), &g_hash_table_unref);
    g_hash_table_insert(attributes.get(), const_cast<char*>(keyAttribute),
                        const_cast<char*>(key.c_str()));
    auto found = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        secret_service_search(
            nullptr, schema(), attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                           SECRET_SEARCH_LOAD_SECRETS),
            _cancellable.get(), done, data);
    });
    GErrorPtr error;
    ItemList items{secret_service_search_finish(nullptr, found.get(), error.out())};
    throwIfFailed(error, "search");

    Unprofiled unprofiled;
    for (GList* link = items.items; link != nullptr; link = link->next) {
        auto* item = static_cast<SecretItem*>(link->data);
        if (hasProfile(item)) {
            continue;
        }
        // Only the first readable secret is kept, but every unprofiled item is collected for
        // deletion.
        if (!unprofiled.secret) {
            std::unique_ptr<SecretValue, decltype(&secret_value_unref)> value(
                secret_item_get_secret(item), &secret_value_unref);
            const char* text = value ? secret_value_get_text(value.get()) : nullptr;
            if (text != nullptr) {
                unprofiled.secret = std::string(text);
            }
        }
        // Retained because ItemList releases the list's references when it goes out of scope.
        unprofiled.items.push_back(GObjectPtr<SecretItem>::retain(item));
    }
    co_return unprofiled;
}

Task<void> LibsecretSecureStore::_delete(std::vector<GObjectPtr<SecretItem>> items) {
    // Deleted one at a time; the first failure throws and leaves the remaining items in place.
    for (const auto& item : items) {
        auto deleted = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            secret_item_delete(item.get(), _cancellable.get(), done, data);
        });
        GErrorPtr error;
        secret_item_delete_finish(item.get(), deleted.get(), error.out());
        throwIfFailed(error, "delete");
    }
}

}  // namespace quillfern
