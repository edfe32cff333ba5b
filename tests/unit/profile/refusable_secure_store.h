#pragma once

#include <optional>
#include <string>

#include "platform/secure_store.h"

namespace quillfern::test {

// The real keyring, or, while `refuseWrites` is set, one that refuses to keep a secret with the
// error the keyring store gives when no Secret Service runs or a locked keyring's prompt is
// cancelled: neither can be brought about in the test's session without a desktop to answer.
class RefusableSecureStore : public SecureStore {
  public:
    explicit RefusableSecureStore(SecureStore& keyring) : _keyring(keyring) {}

    Task<std::optional<std::string>> read(std::string key) override {
        return _keyring.read(std::move(key));
    }
    Task<void> write(std::string key, std::string secret) override {
        if (refuseWrites) {
            throw SecureStoreError("secure store write failed: the keyring is locked");
        }
        return _keyring.write(std::move(key), std::move(secret));
    }
    Task<void> remove(std::string key) override { return _keyring.remove(std::move(key)); }

    bool refuseWrites = false;

  private:
    SecureStore& _keyring;
};

}  // namespace quillfern::test
