// quillfern-account-server: the account and sync service that Quillfern Browser signs in to.
#include <glib.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "quillfern_version.h"
#include "storage/account_store.h"

namespace {

// Printed for help and after every usage error, on standard output or standard error respectively.
constexpr const char* usage =
    "usage:\n"
    "  quillfern-account-server serve --data DIR --listen ADDRESS:PORT\n"
    "      (--cert FILE --key FILE | --behind-proxy [--trust-forwarded-for])\n"
    "      [--database postgresql://...] [--origin https://HOST[:PORT]] [--check]\n"
    "      [--handshake-timeout S] [--header-timeout S] [--body-timeout S]\n"
    "      [--keepalive-timeout S] [--max-connections N] [--max-connections-per-address N]\n"
    "      [--tls-priority GNUTLS-PRIORITY]\n"
    "  quillfern-account-server user add NAME --data DIR [--email ADDRESS]"
    "   (password on standard input)\n"
    "  quillfern-account-server user otp NAME --data DIR [--off]\n"
    "  quillfern-account-server user delete NAME --data DIR\n"
    "  quillfern-account-server --help | --version\n";

}  // namespace

// Exit codes: 0 for success, help or version; 2 for any usage problem; 1 for any other
// std::exception. A subcommand may also return its own code.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Only the first argument is looked at here; a later --help is left to the subcommand's own
    // option parsing.
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "help") {
        std::cout << usage;
        // Running with no arguments at all still prints the usage, but it exits 2 as a usage
        // error.
        return arguments.empty() ? 2 : 0;
    }
    if (arguments[0] == "--version") {
        std::cout << "quillfern-account-server " QUILLFERN_VERSION "\n";
        return 0;
    }
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    try {
        if (arguments[0] == "serve") {
            return quillfern::server::serveCommand(rest);
        }
        if (arguments[0] == "user") {
            return quillfern::server::userCommand(rest, std::cin);
        }
        std::cerr << "unknown command " << arguments[0] << "\n" << usage;
        return 2;
    } catch (const quillfern::server::UsageError& error) {
        std::cerr << "quillfern-account-server: " << error.what() << "\n" << usage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "quillfern-account-server: " << error.what() << "\n";
        return 1;
    }
}
