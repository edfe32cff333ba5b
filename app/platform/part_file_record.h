#pragma once

#include <filesystem>
#include <string>

namespace quillfern {

// The part files of the downloads this profile's browser is writing, each noted in a file of
// its own in the profile ("partial-downloads/") after it was created and before a byte goes
// into it. A browser that ends without tidying up (a kill, a crash, a full disk at the wrong
// moment) leaves the note behind, so that the next start removes the part file it names, and
// only files so named. Every call blocks on the file system: run it off the main loop.
class PartFileRecord {
  public:
    explicit PartFileRecord(std::filesystem::path profile);

    // Notes `part`; the name of the note is returned for `forget`. Throws std::system_error.
    std::filesystem::path note(const std::filesystem::path& part) const;
    // The part file is gone or has become the download: the note goes.
    void forget(const std::filesystem::path& note) const;
    // Removes every part file still noted, and the notes. Only while no download of this
    // profile runs: at start, with the profile locked, and at the end. Returns how many part
    // files it removed.
    int removeLeftovers() const;

  private:
    std::filesystem::path _folder;
};

}  // namespace quillfern
