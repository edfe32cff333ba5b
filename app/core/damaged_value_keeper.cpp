/*
 * Runs the once-per-start bookkeeping for copies of damaged stored values. With faults, each
 * damaged value is copied aside and the clean-start counter is reset to zero, all in one write.
 * Without faults, and only while copies exist, the counter is raised. Once it reaches
 * `keptForStarts`, the copies and the counter are removed together.
 */
#include "core/damaged_value_keeper.h"

#include <glib.h>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace quillfern {
namespace {

// An already finished task, for a start with nothing to write.
Task<void> nothing() {
    co_return;
}

std::int64_t cleanStarts(const PreferenceStore& store) {
    auto value = store.getSharedValue(DamagedValueKeeper::cleanStartsKey);
    // A missing counter, or one that is not an integer, counts as zero.
    const auto* count = value ? std::get_if<std::int64_t>(value.get()) : nullptr;
    return count != nullptr ? *count : 0;
}

}  // namespace

std::string DamagedValueKeeper::copyKey(std::string_view key, std::int64_t nowMs) {
    return std::string(copyPrefix) + std::string(key) + "_at_" + std::to_string(nowMs);
}

Task<void> DamagedValueKeeper::settle(PreferenceStore& store,
                                      const std::vector<StoredFault>& faults, std::int64_t nowMs) {
    if (!faults.empty()) {
        std::vector<PreferenceWrite> copies;
        for (const StoredFault& fault : faults) {
            std::shared_ptr<const PreferenceValue> value = store.getSharedValue(fault.key);
            const std::string aside = copyKey(fault.key, nowMs);
            g_warning(
                "The stored \"%s\" %s: restored what could be read, kept the stored "
                "value under \"%s\"",
                fault.key.c_str(), fault.fault.c_str(), aside.c_str());
            copies.push_back({aside, *value});
        }
        copies.push_back({std::string(cleanStartsKey), std::int64_t{0}});
        return store.setAll(std::move(copies));
    }
    std::vector<std::string> kept = store.keysStartingWith(copyPrefix);
    if (kept.empty()) {
        return nothing();
    }
    // With keptForStarts at 5, clean starts store 1 to 4; the fifth removes everything instead.
    const std::int64_t starts = cleanStarts(store) + 1;
    if (starts < keptForStarts) {
        return store.set(std::string(cleanStartsKey), starts);
    }
    kept.emplace_back(cleanStartsKey);
    return store.remove(std::move(kept));
}

}  // namespace quillfern
