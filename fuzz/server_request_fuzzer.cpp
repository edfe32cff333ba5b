// The account server's request reading: any bytes as a request body, then every element of its
// "changes" as a pushed change record. The only exception is ApiError with a well-formed code;
// an accepted record is stored within its size cap, with its item's key and time, and reading
// the stored form again gives the same item (so a repeated push is recognised as the same).
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string_view>

#include "fuzz_check.h"
#include "protocol/api_error.h"
#include "protocol/change_record.h"
#include "protocol/json_body.h"

using namespace quillfern::server;

namespace {

bool wellFormed(const ApiError& error) {
    static const std::regex code("^[a-z_]{1,64}$");
    return std::regex_match(error.code(), code) && error.status() == 400;
}

void readRecord(const Json& record) {
    SyncItem item;
    try {
        item = readChangeRecord(record);
    } catch (const ApiError& error) {
        FUZZ_CHECK(wellFormed(error));
        return;
    }
    FUZZ_CHECK(item.record.size() <= maxRecordBytes);
    FUZZ_CHECK(item.kind == "bookmark" || item.kind == "preference");
    FUZZ_CHECK(!item.itemKey.empty());
    FUZZ_CHECK(item.updatedAt >= 0);
    const SyncItem again = readChangeRecord(Json::parse(item.record));
    FUZZ_CHECK(again.record == item.record);
    FUZZ_CHECK(again.itemKey == item.itemKey && again.updatedAt == item.updatedAt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    Json request;
    try {
        request = parseJsonObject(body);
    } catch (const ApiError& error) {
        FUZZ_CHECK(wellFormed(error));
        return 0;
    }
    FUZZ_CHECK(request.is_object());
    const auto changes = request.find("changes");
    if (changes != request.end() && changes->is_array()) {
        for (const Json& record : *changes) {
            readRecord(record);
        }
    } else {
        readRecord(request);
    }
    return 0;
}
