// One sync cycle and the change records it sends.
#include <algorithm>
#include <limits>
#include <variant>

#include "account/account_type_error.h"
#include "model/utf16_text.h"
#include "sync/browser_light_sync.h"

namespace quillfern {
namespace {

using Json = nlohmann::ordered_json;

// One cycle stops pulling after this many pages, so a service that keeps saying "has_more"
// cannot hold the cycle forever; the next cycle goes on from the saved cursor.
constexpr int maxPagesPerCycle = 100;
constexpr std::size_t maxRecordsPerPush = 50;
constexpr std::size_t maxPushedTitleLength = 300;

bool isTrue(const Json& page, std::string_view name) {
    auto found = page.find(name);
    return found != page.end() && found->is_boolean() && found->get<bool>();
}

// The page's next position, when it is an integer the cursor can hold. A negative one is a
// malformed page: stored, it would make every later pull fail before asking.
std::optional<std::int64_t> pageCursor(const Json& page) {
    auto found = page.find("cursor");
    if (found == page.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    const auto cursor = found->get<std::int64_t>();
    if (cursor < 0) {
        throw AccountTypeError("the pulled \"cursor\" is negative");
    }
    return cursor;
}

}  // namespace

Task<void> BrowserLightSync::syncNow() {
    if (!_account.hasSession()) {
        throw BrowserAccountError("authentication_required", 401);
    }
    if (_cycle) {
        co_return co_await joinCycle();
    }
    if (!_bookmarksEnabled && !_preferencesEnabled) {
        co_return;
    }
    const SharedOutcome cycle;
    _cycle = cycle;
    std::exception_ptr failure;
    try {
        co_await _runCycle();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the joined callers resume, so that any of them may start the next cycle.
    _cycle.reset();
    cycle.finish(failure);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

Task<void> BrowserLightSync::joinCycle() {
    if (_cycle) {
        const SharedOutcome running = *_cycle;
        co_await running;
    }
}

Task<void> BrowserLightSync::_waitForCycle() {
    try {
        co_await joinCycle();
    } catch (...) {
        // The cycle's failure is its own caller's to show.
    }
}

void BrowserLightSync::_checkCycleIsCurrent(const Generation& generation) const {
    if (_generation() != generation) {
        throw BrowserAccountError("authentication_required", 401);
    }
}

Task<void> BrowserLightSync::_runCycle() {
    // After every wait the cycle first checks that its session is still the current one: what
    // a cycle of an ended session merged or saved would go into the next account's state.
    const Generation generation = _generation();
    normalizeBookmarks();

    // Every page is stored before the next is asked for, so an interrupted cycle loses nothing
    // already pulled.
    for (int page = 0;; ++page) {
        const Json answer = co_await _account.pullSync(_cursor);
        _checkCycleIsCurrent(generation);
        const auto next = pageCursor(answer);
        _mergePage(answer);
        co_await _hooks.persist();
        _checkCycleIsCurrent(generation);
        if (next) {
            _cursor = *next;
        }
        co_await _save();
        _checkCycleIsCurrent(generation);
        if (!isTrue(answer, "has_more")) {
            break;
        }
        if (page == maxPagesPerCycle - 1) {
            throw BrowserAccountError("sync_too_many_pages", 200);
        }
    }

    const std::int64_t stamp = _stamp();
    co_await _pushInSlices(_duePushRecords(stamp), generation);
    if (_bookmarksEnabled) {
        _bookmarksPushedAt = stamp;
    }
    if (_preferencesEnabled) {
        _preferencesPushedAt = stamp;
    }
    _lastSyncAt = stamp;
    co_await _hooks.persist();
    _checkCycleIsCurrent(generation);
    co_await _save();
}

// A change is due when it is newer than the last successful push and not after the stamp: a
// time from a clock that was set back waits for a cycle whose stamp has caught up with it.
std::vector<BrowserLightSync::Json> BrowserLightSync::_duePushRecords(std::int64_t stamp) {
    std::vector<Json> records;
    if (_bookmarksEnabled) {
        for (const Entry& entry : _bookmarks) {
            const std::int64_t updatedAt = _number(entry.find("updated_at"));
            if (updatedAt <= _bookmarksPushedAt || updatedAt > stamp) {
                continue;
            }
            if (entry.value("deleted") == "true" || safeBookmarkUrl(entry.value("url"))) {
                records.push_back({{"kind", "bookmark"}, {"value", _bookmarkRecord(entry)}});
            }
        }
    }
    if (_preferencesEnabled) {
        for (std::string_view name : preferenceNames) {
            // A name without a change time (the first cycle after a sign-in) counts as changed
            // now, so the account learns this browser's value.
            auto [changed, _] = _preferenceChangedAt.try_emplace(std::string(name), stamp);
            const std::int64_t changedAt = changed->second;
            if (changedAt <= _preferencesPushedAt || changedAt > stamp) {
                continue;
            }
            Json value =
                std::visit([](const auto& v) { return Json(v); }, _hooks.readPreference(name));
            records.push_back(
                {{"kind", "preference"},
                 {"value", {{"key", name}, {"value", value}, {"updated_at", changedAt}}}});
        }
    }
    return records;
}

BrowserLightSync::Json BrowserLightSync::_bookmarkRecord(const Entry& entry) const {
    const bool deleted = entry.value("deleted") == "true";
    return {
        {"bookmark_id", entry.value("bookmark_id")},
        {"title", deleted ? "" : utf16Prefix(entry.value("title"), maxPushedTitleLength)},
        {"url", deleted ? "" : entry.value("url")},
        {"folder_id", entry.value("folder_id")},
        {"sort_order", _number(entry.find("sort_order"))},
        {"created_at", _number(entry.find("created_at"))},
        {"updated_at", _number(entry.find("updated_at"))},
        {"deleted", deleted},
    };
}

Task<void> BrowserLightSync::_pushInSlices(std::vector<Json> records, Generation generation) {
    for (std::size_t start = 0; start < records.size(); start += maxRecordsPerPush) {
        const std::size_t end = std::min(records.size(), start + maxRecordsPerPush);
        Json slice = Json::array();
        for (std::size_t i = start; i < end; ++i) {
            slice.push_back(std::move(records[i]));
        }
        co_await _account.pushSync(std::move(slice));
        _checkCycleIsCurrent(generation);
    }
}

}  // namespace quillfern
