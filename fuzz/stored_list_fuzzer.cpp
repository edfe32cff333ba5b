// Stored lists read back at start: any text gives none or a list, never an exception, and
// what is read keeps the stored form's rules (unique tab ids, text members only).
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "core/stored_list_reader.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = quillfern::readStoredEntries(text);
    const auto tabs = quillfern::readStoredTabs(text);

    if (tabs) {
        std::set<std::int64_t> ids;
        for (const quillfern::BrowserTab& tab : tabs->elements) {
            FUZZ_CHECK(ids.insert(tab.id).second);
        }
    }
    // Whatever a full JSON parser takes as an array, the streaming reader takes too, and an
    // array of objects whose members are all texts is read whole.
    const auto tree = nlohmann::json::parse(text, nullptr, false);
    if (!tree.is_discarded()) {
        FUZZ_CHECK(entries.has_value() == tree.is_array());
        FUZZ_CHECK(tabs.has_value() == tree.is_array());
        if (tree.is_array()) {
            bool allTextObjects = true;
            for (const auto& element : tree) {
                allTextObjects = allTextObjects && element.is_object();
                if (element.is_object()) {
                    for (const auto& member : element) {
                        allTextObjects = allTextObjects && member.is_string();
                    }
                }
            }
            if (allTextObjects) {
                FUZZ_CHECK(entries->complete());
                FUZZ_CHECK(entries->elements.size() == tree.size());
            }
        }
    }
    return 0;
}
