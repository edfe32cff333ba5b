/*
 * Keeps one note file per part file in the profile's "partial-downloads" folder, so that part
 * files left by a browser that did not end cleanly can be deleted at the next start. `note` writes
 * the part file's path into a fresh "<uuid>.note". `forget` deletes that note once the download is
 * settled. `removeLeftovers` reads each note, deletes the part file it names when that still looks
 * like one of ours, and then deletes the note.
 */
#include "platform/part_file_record.h"

#include <glib.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace quillfern {
namespace {

constexpr const char* kFolder = "partial-downloads";
constexpr const char* kNoteSuffix = ".note";

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only what this browser names its part files: ".<name>.part" (or ".<name>-<n>.part").
bool isPartFileName(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // The name needs at least one character between the leading dot and ".part": ".a.part" has 7
    // characters and passes, while ".part" alone has 5 and fails. A relative path never passes.
    return path.is_absolute() && name.size() > 6 && name.front() == '.' && name.ends_with(".part");
}

}  // namespace

PartFileRecord::PartFileRecord(std::filesystem::path profile)
    : _folder(std::move(profile) / kFolder) {}

std::filesystem::path PartFileRecord::note(const std::filesystem::path& part) const {
    std::filesystem::create_directories(_folder);
    char* id = g_uuid_string_random();
    const auto note = _folder / (std::string(id) + kNoteSuffix);
    g_free(id);
    // The ".new" file does not end in ".note", so `removeLeftovers` never reads a half-written
    // one; it deletes it like any other stray entry.
    const auto written = _folder / (note.filename().string() + ".new");
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out << part.string();
        out.flush();
        if (!out) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot note the part file in " + written.string());
        }
    }
    // Renamed into place, so that a note is never read half-written.
    std::filesystem::rename(written, note);
    return note;
}

void PartFileRecord::forget(const std::filesystem::path& note) const {
    std::error_code ignored;
    std::filesystem::remove(note, ignored);
}

int PartFileRecord::removeLeftovers() const {
    std::error_code error;
    std::filesystem::directory_iterator notes(_folder, error);
    if (error) {
        return 0;
    }
    int removed = 0;
    for (const auto& item : notes) {
        const auto& note = item.path();
        if (note.extension() == kNoteSuffix) {
            const std::filesystem::path part = contents(note);
            std::error_code failed;
            if (isPartFileName(part) &&
                std::filesystem::is_regular_file(std::filesystem::symlink_status(part, failed)) &&
                std::filesystem::remove(part, failed)) {
                ++removed;
                g_message("Removed the part file %s of a download that did not end", part.c_str());
            } else if (failed) {
                g_warning("Could not remove the part file %s: %s", part.c_str(),
                          failed.message().c_str());
                // The note is kept, so the next start tries this part file again.
                continue;
            }
        }
        std::filesystem::remove(note, error);
    }
    return removed;
}

}  // namespace quillfern
