// Typed text into one address: never throws, and what it gives is "" or a web address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/address_resolver.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte picks the search engine; the rest is what was typed.
    const std::string_view engine = !input.empty() && (input[0] & 1) != 0 ? "Bing" : "Google";
    const std::string_view text = input.empty() ? input : input.substr(1);
    const std::string address = quillfern::resolveAddress(text, engine);
    FUZZ_CHECK(address.empty() || address.starts_with("https://") ||
               address.starts_with("http://"));
    const std::string query = quillfern::encodeSearchQuery(text);
    FUZZ_CHECK(query.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                       "0123456789-._~+%") == std::string::npos);
    return 0;
}
