// Download file names from any address: the saved name is a plain name inside the documents
// folder, the suggested one holds no separator.
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/download_address.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto address = quillfern::DownloadAddress::parse(text);
    if (!address) {
        return 0;
    }
    const std::string name = address->fileName();
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK(name.front() != '.');
    FUZZ_CHECK(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                      "0123456789._-") == std::string::npos);
    const std::string shown = address->displayName();
    FUZZ_CHECK(!shown.empty() && shown != "." && shown != "..");
    FUZZ_CHECK(shown.find_first_of("/\\") == std::string::npos);
    return 0;
}
