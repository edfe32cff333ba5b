/*
 * Settles the documents folder once, at construction, and hands it out through a background call
 * that creates the folder first.
 */
#include "platform/xdg_documents.h"

#include <glib.h>

#include <stdexcept>
#include <system_error>

#include "platform/background_call.h"

namespace quillfern {
namespace {

std::filesystem::path defaultFolder() {
    // Null when the user's XDG directories name no documents folder.
    if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) {
        return configured;
    }
    return std::filesystem::path(g_get_home_dir()) / "Documents";
}

}  // namespace

XdgDocuments::XdgDocuments() : _folder(defaultFolder()) {}

Task<std::filesystem::path> XdgDocuments::folder() {
    // The lambda holds its own copy of the path. create_directories changes nothing when the
    // folder already exists, and any failure becomes a runtime_error naming the path.
    return backgroundCall<std::filesystem::path>([folder = _folder] {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw std::runtime_error("cannot create the documents folder " + folder.string() +
                                     ": " + error.message());
        }
        return folder;
    });
}

}  // namespace quillfern
