#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/secure_store.h"

namespace quillfern::test {

// The secure store in memory, for tests above the keyring (which has tests of its own). Writes
// can be made to fail, to show that a failed write changes no session.
class MemorySecureStore : public SecureStore {
  public:
    Task<std::optional<std::string>> read(std::string key) override {
        const auto entry = entries.find(key);
        co_return entry == entries.end() ? std::nullopt : std::optional(entry->second);
    }
    Task<void> write(std::string key, std::string secret) override {
        if (failWrites) {
            throw SecureStoreError("keyring locked");
        }
        entries[std::move(key)] = std::move(secret);
        co_return;
    }
    Task<void> remove(std::string key) override {
        entries.erase(key);
        co_return;
    }

    std::map<std::string, std::string> entries;
    bool failWrites = false;
};

}  // namespace quillfern::test
