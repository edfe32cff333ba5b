#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/preference_store.h"

namespace quillfern::test {

// A preference store in memory for tests of the layers above the real one. Like the real
// store, a write changes memory when it starts and completes on a later turn of the main loop.
class MemoryPreferenceStore : public PreferenceStore {
  public:
    std::optional<std::string> getString(std::string_view key) const override;
    std::optional<bool> getBool(std::string_view key) const override;
    std::optional<std::int64_t> getInt(std::string_view key) const override;
    // A copy: this store keeps its values by themselves.
    std::shared_ptr<const PreferenceValue> getSharedValue(std::string_view key) const override;
    std::vector<std::string> keysStartingWith(std::string_view prefix) const override;

    Task<void> set(std::string key, PreferenceValue value) override;
    Task<void> setAll(std::vector<PreferenceWrite> writes) override;
    Task<void> remove(std::vector<std::string> keys) override;

    // Puts a value in place at once, as if stored by an earlier run.
    void put(std::string key, PreferenceValue value) { _values[std::move(key)] = std::move(value); }
    // Forgets every value and transaction.
    void clear() {
        _values.clear();
        _transactions.clear();
    }
    // While on, every write fails with PreferenceWriteError (for a full disk) and changes
    // nothing.
    void failWrites(bool on) { _failing = on; }
    // The keys of each write or transaction that started, in order.
    const std::vector<std::vector<std::string>>& transactions() const { return _transactions; }
    bool contains(std::string_view key) const { return _values.find(key) != _values.end(); }
    // Whether every write that started has completed.
    bool writesCompleted() const { return *_writesInFlight == 0; }

  private:
    template <typename T>
    std::optional<T> read(std::string_view key) const;

    std::map<std::string, PreferenceValue, std::less<>> _values;
    std::vector<std::vector<std::string>> _transactions;
    bool _failing = false;
    std::shared_ptr<int> _writesInFlight = std::make_shared<int>(0);
};

}  // namespace quillfern::test
