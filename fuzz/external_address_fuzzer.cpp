// Addresses handed over by the desktop: an accepted one is an http(s) address without user
// information, and accepting it again gives it back unchanged. The length limit applies to the
// text as handed over; writing it out escapes control and non-UTF-8 bytes, so the normalised
// form may pass the limit and is then refused on a second pass, as any long text is.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/external_address.h"
#include "fuzz_check.h"
#include "model/utf16_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto accepted = quillfern::acceptedExternalAddress(text);
    if (accepted) {
        FUZZ_CHECK(accepted->starts_with("http://") || accepted->starts_with("https://"));
        const auto authorityEnd = accepted->find_first_of("/?#", accepted->find("//") + 2);
        FUZZ_CHECK(accepted->substr(0, authorityEnd).find('@') == std::string::npos);
        if (quillfern::utf16Length(*accepted) <= 4096) {
            FUZZ_CHECK(quillfern::acceptedExternalAddress(*accepted) == accepted);
        }
    }
    return 0;
}
