#include "platform/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>

namespace quillfern {
namespace {

constexpr const char* kLockFile = "lock";

std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The "<host> <pid>" a holder wrote, or "" when none could be read.
std::string holder(int descriptor) {
    std::string text(512, '\0');
    const ssize_t read = pread(descriptor, text.data(), text.size(), 0);
    text.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

// Where the file system keeps no locks: the holder named in the file still runs on this host.
bool namedHolderRuns(const std::string& named) {
    const auto space = named.rfind(' ');
    if (space == std::string::npos || named.substr(0, space) != hostName()) {
        // Another host's process cannot be looked at from here; its lock counts.
        return !named.empty();
    }
    const long pid = std::strtol(named.c_str() + space + 1, nullptr, 10);
    if (pid <= 0 || pid == getpid()) {
        return false;
    }
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::unique_ptr<ProfileLock> ProfileLock::acquire(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto file = folder / kLockFile;
    const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        fail("cannot open " + file.string());
    }
    // Owned from here, so that every way out closes it.
    std::unique_ptr<ProfileLock> lock(new ProfileLock(descriptor));
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            throw ProfileLockedError("the profile " + folder.string() + " is in use by process " +
                                     holder(descriptor));
        }
        if (errno != ENOLCK && errno != EOPNOTSUPP) {
            fail("cannot lock " + file.string());
        }
        const std::string named = holder(descriptor);
        if (namedHolderRuns(named)) {
            throw ProfileLockedError("the profile " + folder.string() + " is in use by process " +
                                     named);
        }
    }
    const std::string self = hostName() + " " + std::to_string(getpid()) + "\n";
    if (ftruncate(descriptor, 0) != 0 ||
        pwrite(descriptor, self.data(), self.size(), 0) != static_cast<ssize_t>(self.size())) {
        fail("cannot write " + file.string());
    }
    return lock;
}

ProfileLock::~ProfileLock() {
    close(_descriptor);
}

}  // namespace quillfern
