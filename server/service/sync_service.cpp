/*
 * Turns the store's sync log into wire answers. pull checks the cursor text, fetches one page and
 * parses each stored record text back into JSON. push checks the body's "changes" array, reads
 * each element into a SyncItem and hands the whole batch to the store in one call.
 */
#include "service/sync_service.h"

#include "protocol/api_error.h"
#include "protocol/change_record.h"
#include "service/service_limits.h"

namespace quillfern::server {

Json SyncService::pull(AccountStore& store, const Device& caller,
                       const std::string* cursorText) const {
    // At most 18 digits keeps std::stoll within int64 range (eighteen nines is below 2^63), so a
    // cursor that passes this test always converts without throwing.
    if (cursorText == nullptr || cursorText->empty() || cursorText->size() > 18 ||
        cursorText->find_first_not_of("0123456789") != std::string::npos) {
        throw ApiError(400, "cursor_invalid");
    }
    const SyncPage page = store.pull(caller.accountId, std::stoll(*cursorText),
                                     ServiceLimits::maxPullRecords, ServiceLimits::maxPullBytes);
    Json changes = Json::array();
    for (const std::string& record : page.records) {
        changes.push_back(Json::parse(record));
    }
    // The client sends "cursor" back on its next pull, and "has_more" tells it that a further page
    // is waiting.
    return {{"changes", changes}, {"cursor", page.cursor}, {"has_more", page.hasMore}};
}

Json SyncService::push(AccountStore& store, const Device& caller, const Json& body) const {
    const auto changes = body.find("changes");
    if (changes == body.end() || !changes->is_array() || changes->empty()) {
        throw ApiError(400, "changes_invalid");
    }
    if (changes->size() > ServiceLimits::maxPushRecords) {
        throw ApiError(400, "too_many_changes");
    }
    std::vector<SyncItem> items;
    items.reserve(changes->size());
    for (const Json& record : *changes) {
        items.push_back(readChangeRecord(record));
    }
    // All or nothing: a refused record refuses the push, so a client never believes a partly
    // stored push complete.
    return {{"accepted", store.push(caller.accountId, items)}};
}

}  // namespace quillfern::server
