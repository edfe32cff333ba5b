#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "async/task.h"

namespace quillfern {

using PreferenceValue = std::variant<std::string, bool, std::int64_t>;

struct PreferenceWrite {
    std::string key;
    PreferenceValue value;
};

// A typed read of a key that holds a value of another type.
class PreferenceTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A write that did not reach the disk.
class PreferenceWriteError : public std::runtime_error {
  public:
    explicit PreferenceWriteError(const std::string& what, bool diskFull = false)
        : std::runtime_error(what), _diskFull(diskFull) {}

    // The disk had no room for it: a later write may well succeed.
    bool diskFull() const { return _diskFull; }

  private:
    bool _diskFull;
};

// The key-value preference store. Everything stored is read into memory when the store opens,
// so reads answer at once; writes change memory at once and complete when they are on disk.
// Writes reach the disk in the order they were made.
class PreferenceStore {
  public:
    virtual ~PreferenceStore() = default;

    // A missing key reads as none; a key of another type throws PreferenceTypeError.
    virtual std::optional<std::string> getString(std::string_view key) const = 0;
    virtual std::optional<bool> getBool(std::string_view key) const = 0;
    virtual std::optional<std::int64_t> getInt(std::string_view key) const = 0;
    // The same text as `getString`, null for a missing key, shared instead of copied where the
    // store can: a stored list may run to tens of megabytes. It stays as read when the key is
    // written later.
    virtual std::shared_ptr<const std::string> getSharedString(std::string_view key) const {
        std::optional<std::string> text = getString(key);
        return text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
    }
    // The value of `key` of whatever type, null for a missing key, shared like
    // `getSharedString` where the store can.
    virtual std::shared_ptr<const PreferenceValue> getSharedValue(std::string_view key) const = 0;
    // Every stored key that begins with `prefix`, in ascending order.
    virtual std::vector<std::string> keysStartingWith(std::string_view prefix) const = 0;

    // Fails with PreferenceWriteError.
    virtual Task<void> set(std::string key, PreferenceValue value) = 0;
    // Writes the whole group as one transaction: after a crash the file holds either all of
    // it or none of it. Fails with PreferenceWriteError.
    virtual Task<void> setAll(std::vector<PreferenceWrite> writes) = 0;
    // Removes the keys, as one transaction and in order with the writes. Fails with
    // PreferenceWriteError.
    virtual Task<void> remove(std::vector<std::string> keys) = 0;
};

}  // namespace quillfern
