#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillfern {

// A command line the browser cannot start with.
class LaunchOptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What the command line says before the application registers itself: the profile decides
// which single instance a launch belongs to.
struct LaunchOptions {
    std::optional<std::filesystem::path> profile;
    // The account service this launch moves the profile to, in normal form; the empty text
    // stands for the build's own service ("default" on the command line). None: the profile
    // stays with the service it uses.
    std::optional<std::string> accountOrigin;
    // `--help` (or `-h`) and `--version`: the launch prints and ends, without a display and
    // without reaching a running browser.
    bool help = false;
    bool version = false;

    // Takes `--profile DIR` and `--account-origin https://HOST[:PORT]` (each also written with
    // "="), `--help` and `--version` out of the arguments and leaves the rest (the addresses
    // to open) for the application. Throws LaunchOptionError.
    static LaunchOptions take(int& argc, char** argv);

    // What `--help` prints: every option above and where the profile lives.
    static std::string usage();

    // "net.quillfern.Browser" for the user's own profile; for a profile directory the same
    // with a digest of its absolute path appended, so that each profile is an instance of its
    // own and two of them run side by side.
    std::string applicationId() const;
};

}  // namespace quillfern
