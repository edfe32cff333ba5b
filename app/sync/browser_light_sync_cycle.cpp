// One sync cycle and the change records it sends.
#include <algorithm>

#include "account/account_type_error.h"
#include "sync/browser_light_sync.h"
#include "sync/pulled_changes.h"
#include "sync/push_selection.h"
#include "sync/sync_number.h"

namespace quillfern {
namespace {

using Json = nlohmann::ordered_json;

// One cycle stops pulling after this many pages, so a service that keeps saying "has_more"
// cannot hold the cycle forever; the next cycle goes on from the saved cursor.
constexpr int maxPagesPerCycle = 100;
constexpr std::size_t maxRecordsPerPush = 50;

bool isTrue(const Json& page, std::string_view name) {
    auto found = page.find(name);
    return found != page.end() && found->is_boolean() && found->get<bool>();
}

// The page's next position, when it is an integer the cursor can hold. A negative one is a
// malformed page: stored, it would make every later pull fail before asking.
std::optional<std::int64_t> pageCursor(const Json& page) {
    auto found = page.find("cursor");
    const auto cursor = jsonInt64(found == page.end() ? nullptr : &*found);
    if (cursor && *cursor < 0) {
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

void BrowserLightSync::_mergePage(const Json& page) {
    const std::function<void()> merge = [&] {
        mergePulledPage(page,
                        {.bookmarks = _bookmarksEnabled ? &_bookmarks : nullptr,
                         .preferenceTimes = _preferencesEnabled ? &_preferenceChangedAt : nullptr,
                         .applyPreference = _hooks.applyPreference});
    };
    if (_hooks.changeBookmarks) {
        _hooks.changeBookmarks(merge);
    } else {
        merge();
    }
}

std::vector<BrowserLightSync::Json> BrowserLightSync::_duePushRecords(std::int64_t stamp) {
    return duePushRecords({.bookmarks = _bookmarksEnabled ? &_bookmarks : nullptr,
                           .bookmarksPushedAt = _bookmarksPushedAt,
                           .preferenceTimes = _preferencesEnabled ? &_preferenceChangedAt : nullptr,
                           .preferencesPushedAt = _preferencesPushedAt,
                           .readPreference = _hooks.readPreference},
                          stamp);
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
