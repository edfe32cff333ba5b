#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/secure_store.h"

namespace quillfern::test {

// A secure store in memory, for tests that only need an account client to exist.
class MemorySecureStore : public SecureStore {
  public:
    Task<std::optional<std::string>> read(std::string key) override {
        auto found = _secrets.find(key);
        co_return found == _secrets.end() ? std::nullopt : std::optional(found->second);
    }
    Task<void> write(std::string key, std::string secret) override {
        _secrets[std::move(key)] = std::move(secret);
        co_return;
    }
    Task<void> remove(std::string key) override {
        _secrets.erase(key);
        co_return;
    }

  private:
    std::map<std::string, std::string> _secrets;
};

}  // namespace quillfern::test
