#pragma once

#include <string>
#include <string_view>

namespace quillfern {

// The file name, without its extension, that printing a page to a file offers for a page with
// `title`: the title with the characters no file name may hold (a slash, control characters)
// turned into spaces, runs of white space folded, no leading dot that would hide the file, and
// at most 100 characters. Empty when nothing of the title is left.
std::string printFileName(std::string_view title);

}  // namespace quillfern
