#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "async/task.h"

namespace quillfern {

// The secure store could not be reached or refused the operation. Its message never holds the
// secret itself.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One secret text per key, kept by the desktop keyring.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual Task<std::optional<std::string>> read(std::string key) = 0;
    virtual Task<void> write(std::string key, std::string secret) = 0;
    virtual Task<void> remove(std::string key) = 0;
};

}  // namespace quillfern
