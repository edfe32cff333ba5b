/*
 * Builds a push plan in one pass over the items, tracking the newest updated_at per key and
 * handing each taken item the next position, then sorts the remaining rows by position.
 */
#include "storage/push_plan.h"

#include <algorithm>

namespace quillfern::server {

PushPlan::PushPlan(const std::vector<SyncItem>& items, const std::map<Key, std::int64_t>& stored,
                   std::int64_t logEnd)
    : _logEnd(logEnd) {
    std::map<Key, std::int64_t> newest = stored;
    std::map<Key, std::size_t> rowOf;
    for (const SyncItem& item : items) {
        Key key{item.kind, item.itemKey};
        const auto known = newest.find(key);
        // e.g. logEnd 10, stored A at 5, items A@7, A@7, B@3: the first A is taken at 11, the
        // second is skipped as a tie, and B is taken at 12; taken is 2 and logEnd ends at 12.
        if (known != newest.end() && known->second >= item.updatedAt) {
            continue;
        }
        newest[key] = item.updatedAt;
        ++_taken;
        const Row row{&item, ++_logEnd};
        const auto [at, first] = rowOf.emplace(std::move(key), _rows.size());
        if (first) {
            _rows.push_back(row);
        } else {
            // A later item for a key replaces its earlier row in place, which can break position
            // order: items A@1, B@1, A@2 give [A 13, B 12], sorted to [B 12, A 13].
            _rows[at->second] = row;
        }
    }
    std::sort(_rows.begin(), _rows.end(),
              [](const Row& a, const Row& b) { return a.position < b.position; });
}

}  // namespace quillfern::server
