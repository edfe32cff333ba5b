/*
 * Keeps preferences in a sorted map and copies the real store's timing. setAll and remove record
 * each transaction's keys and change the map at once unless failing is on. They then finish on a
 * later main-loop turn, throwing the disk-full error when failing. set is a one-write setAll, and
 * the typed getters share read.
 */
#include "support/memory_preference_store.h"

#include "async/timer.h"

namespace quillfern::test {

template <typename T>
std::optional<T> MemoryPreferenceStore::read(std::string_view key) const {
    auto found = _values.find(key);
    if (found == _values.end()) {
        return std::nullopt;
    }
    // read tells a missing key from one holding another type. A key holding a bool read through
    // getString throws PreferenceTypeError rather than returning nullopt.
    if (const T* value = std::get_if<T>(&found->second)) {
        return *value;
    }
    throw PreferenceTypeError("\"" + std::string(key) + "\" holds another type");
}

std::optional<std::string> MemoryPreferenceStore::getString(std::string_view key) const {
    return read<std::string>(key);
}

std::optional<bool> MemoryPreferenceStore::getBool(std::string_view key) const {
    return read<bool>(key);
}

std::optional<std::int64_t> MemoryPreferenceStore::getInt(std::string_view key) const {
    return read<std::int64_t>(key);
}

std::shared_ptr<const PreferenceValue> MemoryPreferenceStore::getSharedValue(
    std::string_view key) const {
    auto found = _values.find(key);
    return found != _values.end() ? std::make_shared<const PreferenceValue>(found->second)
                                  : nullptr;
}

Task<void> MemoryPreferenceStore::set(std::string key, PreferenceValue value) {
    std::vector<PreferenceWrite> writes;
    writes.push_back({std::move(key), std::move(value)});
    return setAll(std::move(writes));
}

Task<void> MemoryPreferenceStore::setAll(std::vector<PreferenceWrite> writes) {
    std::vector<std::string> keys;
    for (const PreferenceWrite& write : writes) {
        keys.push_back(write.key);
    }
    // The keys are recorded even for a write that is going to fail, so transactions shows failed
    // attempts too.
    _transactions.push_back(keys);
    // failing is captured when the write starts, so calling failWrites while it is in flight does
    // not change how it ends.
    bool failing = _failing;
    if (!failing) {
        for (PreferenceWrite& write : writes) {
            _values[write.key] = std::move(write.value);
        }
    }
    // Shared with the count, not taken through `this`: the store may be gone when a write that
    // a closing window started completes.
    std::shared_ptr<int> inFlight = _writesInFlight;
    ++*inFlight;
    co_await yieldToMainLoop();
    --*inFlight;
    if (failing) {
        throw PreferenceWriteError("the disk is full", /*diskFull=*/true);
    }
}

std::vector<std::string> MemoryPreferenceStore::keysStartingWith(std::string_view prefix) const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : _values) {
        if (key.starts_with(prefix)) {
            keys.push_back(key);
        }
    }
    return keys;
}

Task<void> MemoryPreferenceStore::remove(std::vector<std::string> keys) {
    _transactions.push_back(keys);
    bool failing = _failing;
    if (!failing) {
        for (const std::string& key : keys) {
            _values.erase(key);
        }
    }
    // remove leaves the in-flight count alone, so writesCompleted does not wait for removals.
    co_await yieldToMainLoop();
    if (failing) {
        throw PreferenceWriteError("the disk is full", /*diskFull=*/true);
    }
}

}  // namespace quillfern::test
