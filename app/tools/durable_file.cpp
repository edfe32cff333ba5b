#include "tools/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quillfern {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Closes the descriptor on every path out; a failed close after a successful fsync loses
// nothing, so its error is not reported.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { ::close(_fd); }
    int get() const { return _fd; }

  private:
    int _fd;
};

// Writes all of `bytes` and flushes them to the disk.
void writeAll(const FileDescriptor& file, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (::fsync(file.get()) != 0) {
        fail("fsync");
    }
}

}  // namespace

void writeFileDurably(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("open");
    }
    try {
        writeAll(FileDescriptor(fd), bytes);
    } catch (const std::system_error&) {
        ::unlink(path.c_str());
        throw;
    }
}

}  // namespace quillfern
