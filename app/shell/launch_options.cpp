/*
 * Reads the launch options before the application sees the command line. take() walks argv once,
 * consuming the options it knows and moving every other argument towards the front.
 * applicationId() turns the chosen profile into the name under which a single instance registers.
 * The usage text and the origin error both print the build's default account service.
 */
#include "shell/launch_options.h"

#include <glib.h>

#include <memory>
#include <string_view>

#include "account/account_origin.h"
#include "async/g_char_ptr.h"

namespace quillfern {
namespace {

constexpr std::string_view kApplicationId = "net.quillfern.Browser";
constexpr std::string_view kProfileOption = "--profile";
constexpr std::string_view kAccountOriginOption = "--account-origin";
constexpr std::string_view kBuildsOwnService = "default";
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kShortHelpOption = "-h";
constexpr std::string_view kVersionOption = "--version";
// Enough of the digest that two profiles never share an instance in practice.
constexpr std::size_t kDigestLength = 16;

// The value of `option` when argv[i] is that option, written as "--name VALUE" or
// "--name=VALUE"; advances `i` past a separate value. None when argv[i] is another argument.
std::optional<std::string> valueOf(std::string_view option, int& i, int argc, char** argv) {
    // For `--profile DIR` the value is the next argument; an option that ends the line yields the
    // empty text, which the caller rejects or passes on. `--profilex` does not match, because only
    // '=' may follow the name.
    const std::string_view argument = argv[i];
    if (argument == option) {
        if (i + 1 >= argc) {
            return std::string();
        }
        return std::string(argv[++i]);
    }
    if (argument.starts_with(option) && argument.size() > option.size() &&
        argument[option.size()] == '=') {
        return std::string(argument.substr(option.size() + 1));
    }
    return std::nullopt;
}

std::string accountOriginFrom(const std::string& value) {
    if (value == kBuildsOwnService) {
        return {};
    }
    try {
        return normalizedAccountOrigin(value);
    } catch (const AccountOriginError& error) {
        // The parser's own message follows the accepted forms, so the user sees both.
        throw LaunchOptionError(
            "--account-origin needs https://HOST or https://HOST:PORT, or \"default\" for " +
            defaultAccountOrigin() + ": " + error.what());
    }
}

}  // namespace

LaunchOptions LaunchOptions::take(int& argc, char** argv) {
    LaunchOptions options;
    // argv[0] stays; `kept` is the next free slot and never gets ahead of `i`, so copying down
    // never overwrites an unread argument.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") {
            // Everything after it is an address, even when it looks like an option.
            while (i < argc) {
                // The "--" itself is copied too, then every argument after it.
                argv[kept++] = argv[i++];
            }
            break;
        }
        if (auto profile = valueOf(kProfileOption, i, argc, argv)) {
            if (profile->empty()) {
                throw LaunchOptionError("--profile needs a directory");
            }
            // A repeated option overwrites the earlier value, so the last one wins.
            options.profile = std::move(*profile);
        } else if (auto origin = valueOf(kAccountOriginOption, i, argc, argv)) {
            options.accountOrigin = accountOriginFrom(*origin);
        } else if (argv[i] == kHelpOption || argv[i] == kShortHelpOption) {
            options.help = true;
        } else if (argv[i] == kVersionOption) {
            options.version = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    // Example: {prog, "--profile=/p", "a.com"} leaves argc 2 and argv {prog, "a.com", nullptr},
    // with profile "/p". The terminator fits because `kept` never exceeds the original argc.
    argc = kept;
    argv[argc] = nullptr;
    return options;
}

std::string LaunchOptions::usage() {
    return "Usage: quillfern [OPTION...] [URL...]\n"
           "Opens each URL (a web address, a file or words to search for) in a tab; a browser\n"
           "of the same profile that already runs opens them in its window.\n"
           "\n"
           "  --profile DIR            keep preferences, web data and cache under DIR instead\n"
           "                           of $XDG_DATA_HOME/quillfern and $XDG_CACHE_HOME/quillfern\n"
           "  --account-origin ORIGIN  sign this profile in to the account service at ORIGIN,\n"
           "                           https://HOST[:PORT], from now on; \"default\" returns to\n"
           "                           " +
           defaultAccountOrigin() +
           "\n"
           "  -h, --help               show this help and exit\n"
           "  --version                show the version and exit\n"
           "  --                       what follows are addresses, even those that begin with -\n";
}

std::string LaunchOptions::applicationId() const {
    if (!profile) {
        return std::string(kApplicationId);
    }
    // The same folder however it was written: relative, with "..", a link or a final "/".
    auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(*profile)).string();
    // Trailing slashes are dropped so "/p/" and "/p" match, but a lone "/" is kept.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // SHA-256 of the path as a hex string; only its first kDigestLength characters enter the id,
    // which reads "net.quillfern.Browser.Profile_" followed by 16 hex digits.
    const GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, path.c_str(), -1));
    return std::string(kApplicationId) + ".Profile_" + std::string(digest.get(), kDigestLength);
}

}  // namespace quillfern
