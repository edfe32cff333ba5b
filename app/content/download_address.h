#pragma once

#include <optional>
#include <string>

namespace quillfern {

// A download's address and the file names it gives: the one the browser saves under and the
// one it suggests to the host when handing the download over.
class DownloadAddress {
  public:
    // None for text that does not parse or whose scheme is neither "http" nor "https".
    static std::optional<DownloadAddress> parse(const std::string& text);

    // The address as given.
    const std::string& text() const { return _text; }

    // A name safe to create in the documents folder: the last path segment with every UTF-16
    // code unit outside A-Z, a-z, 0-9, ".", "_" and "-" made "_", leading dots removed, and
    // "download" when nothing is left. It can hold no separator, so it never leaves the folder.
    std::string fileName() const;

    // The decoded last path segment with "/" and "\" made "_"; "download" for "", "." or "..".
    std::string displayName() const;

  private:
    DownloadAddress(std::string text, std::string lastSegment)
        : _text(std::move(text)), _lastSegment(std::move(lastSegment)) {}

    std::string _text;
    // Percent-decoded; may hold any byte, "/" and NUL included.
    std::string _lastSegment;
};

}  // namespace quillfern
