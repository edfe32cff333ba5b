#include "platform/libsecret_secure_store.h"

#include <libsecret/secret.h>

#include <memory>

#include "async/g_object_ptr.h"
#include "async/gio_call.h"

namespace quillfern {
namespace {

// Our own schema, so the items are found by their key alone and never mix with another
// application's.
const SecretSchema* schema() {
    static const SecretSchema quillfernSchema = {
        "net.quillfern.Browser.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &quillfernSchema;
}

void throwIfFailed(const GErrorPtr& error, const char* what) {
    if (error) {
        throw SecureStoreError(std::string("secure store ") + what + " failed: " + error->message);
    }
}

}  // namespace

Task<std::optional<std::string>> LibsecretSecureStore::read(std::string key) {
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        secret_password_lookup(schema(), _cancellable.get(), done, data, "key", key.c_str(),
                               nullptr);
    });
    GErrorPtr error;
    std::unique_ptr<gchar, decltype(&secret_password_free)> secret(
        secret_password_lookup_finish(result.get(), error.out()), &secret_password_free);
    throwIfFailed(error, "read");
    if (!secret) {
        co_return std::nullopt;
    }
    co_return std::string(secret.get());
}

Task<void> LibsecretSecureStore::write(std::string key, std::string secret) {
    const std::string label = "Quillfern Browser: " + key;
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                              _cancellable.get(), done, data, "key", key.c_str(), nullptr);
    });
    GErrorPtr error;
    secret_password_store_finish(result.get(), error.out());
    throwIfFailed(error, "write");
}

Task<void> LibsecretSecureStore::remove(std::string key) {
    auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        secret_password_clear(schema(), _cancellable.get(), done, data, "key", key.c_str(),
                              nullptr);
    });
    GErrorPtr error;
    // False without an error only means there was nothing to delete.
    secret_password_clear_finish(result.get(), error.out());
    throwIfFailed(error, "delete");
}

}  // namespace quillfern
