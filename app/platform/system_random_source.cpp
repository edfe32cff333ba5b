#include "platform/system_random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace quillfern {

void SystemRandomSource::fill(std::span<std::byte> bytes) {
    // getrandom may return fewer bytes than asked (large requests, signals), so keep asking.
    while (!bytes.empty()) {
        const ssize_t got = getrandom(bytes.data(), bytes.size(), 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
}

}  // namespace quillfern
