#include "platform/profile_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/part_file_record.h"
#include "support/temp_dir.h"

using namespace quillfern;

namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string thisHost() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

}  // namespace

// A lock held through another open file stands for another browser: locks of the file system
// are per opened file, whichever process holds it.
TEST(ProfileLock, IsHeldUntilReleasedAndNamesItsHolder) {
    test::TempDir profile;
    auto lock = ProfileLock::acquire(profile.path() / "new");
    const std::string holder = thisHost() + " " + std::to_string(getpid()) + "\n";
    EXPECT_EQ(contents(profile.path() / "new" / "lock"), holder);
    try {
        ProfileLock::acquire(profile.path() / "new");
        ADD_FAILURE() << "a second lock was given";
    } catch (const ProfileLockedError& error) {
        EXPECT_NE(std::string(error.what()).find(thisHost() + " " + std::to_string(getpid())),
                  std::string::npos)
            << error.what();
    }
    lock.reset();
    EXPECT_NO_THROW(ProfileLock::acquire(profile.path() / "new"));
}

// The file stays after a crash; the system lock does not.
TEST(ProfileLock, ALockFileLeftByAProcessThatEndedIsTakenOver) {
    test::TempDir profile;
    std::ofstream(profile.path() / "lock") << thisHost() << " 999999\n";
    auto lock = ProfileLock::acquire(profile.path());
    EXPECT_EQ(contents(profile.path() / "lock"),
              thisHost() + " " + std::to_string(getpid()) + "\n");
}

TEST(PartFileRecord, RemovesTheNotedPartFilesAndNothingElse) {
    test::TempDir folder;
    const auto documents = folder.path() / "Documents";
    std::filesystem::create_directories(documents);
    PartFileRecord record(folder.path() / "profile");
    const auto writeFile = [](const std::filesystem::path& path) {
        std::ofstream(path) << "bytes";
    };
    const auto left = documents / ".left.bin.part";
    const auto finished = documents / ".finished.bin.part";
    const auto unnoted = documents / ".unnoted.bin.part";
    const auto notAPart = documents / "report.pdf";
    for (const auto& path : {left, finished, unnoted, notAPart}) {
        writeFile(path);
    }
    record.note(left);
    record.forget(record.note(finished));
    // A note that names something else than a part file of the browser's (a hand-edited one,
    // say) removes nothing.
    record.note(notAPart);
    record.note(documents);

    EXPECT_EQ(record.removeLeftovers(), 1);
    EXPECT_FALSE(std::filesystem::exists(left));
    for (const auto& kept : {finished, unnoted, notAPart}) {
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "profile" / "partial-downloads"));
    EXPECT_EQ(record.removeLeftovers(), 0);
}
