#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace quillfern {

// Another browser, of this or another desktop session, has the profile open.
class ProfileLockedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The lock on one profile folder that keeps two browsers from writing over each other's state:
// a file "lock" in it, locked for as long as this object lives and holding the holder's host
// name and process id. A lock left by a process that died is free again: the system drops the
// file lock with the process, and where the file system has no locks, the host and process id
// tell whether the holder still runs.
class ProfileLock {
  public:
    // Blocks on the file system. Throws ProfileLockedError when another process holds it,
    // std::system_error when the folder or the file cannot be made or written.
    static std::unique_ptr<ProfileLock> acquire(const std::filesystem::path& folder);

    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    // Releases the lock; the file stays.
    ~ProfileLock();

  private:
    explicit ProfileLock(int descriptor) : _descriptor(descriptor) {}

    int _descriptor;
};

}  // namespace quillfern
