/*
 * Runs the user subcommands against the account store. add reads the password from the first line
 * of input, otp turns a second-factor secret on, prints it or turns it off, and delete removes the
 * account. The store is prepared and opened before the subcommand is examined, so even an unknown
 * subcommand has already done that. The user name is made canonical once and used for both lookup
 * and messages.
 */
#include <glib.h>

#include <iostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "protocol/api_error.h"
#include "service/account_service.h"
#include "service/usernames.h"
#include "storage/store_location.h"
#include "support/secrets.h"
#include "support/totp.h"

namespace quillfern::server {
namespace {

std::string issuerFor(const std::string& origin) {
    if (origin.empty()) {
        return "Quillfern";
    }
    return "Quillfern " + origin.substr(std::string("https://").size());
}

}  // namespace

int userCommand(const std::vector<std::string>& arguments, std::istream& input) {
    const CommandLine line(arguments, {"off"});
    line.allowOnly({"data", "database", "email", "origin", "off"});
    // Exactly a command and a name: "user otp alice" passes, while "user alice" or "user otp alice
    // bob" is refused.
    if (line.words().size() != 2) {
        throw UsageError("user wants a command and a NAME");
    }
    const std::string& command = line.words()[0];
    const std::string username = canonicalUsername(line.words()[1]);
    const std::string origin = line.has("origin") ? parseOrigin(line.value("origin")) : "";
    const StoreLocation location(line.value("data"), line.value("database"));
    SystemClock clock;
    location.prepare(clock.nowMs());
    auto store = location.open();

    if (command == "add") {
        std::string password;
        // Only the first line is the password; a trailing \r from CRLF input is stripped so it
        // does not become part of it.
        std::getline(input, password);
        if (!password.empty() && password.back() == '\r') {
            password.pop_back();
        }
        PasswordHasher hasher;
        const AccountService accounts(clock, hasher, origin);
        try {
            accounts.createAccount(*store, username, password, line.value("email"));
        } catch (const ApiError& error) {
            std::cerr << "quillfern-account-server: "
                      << (error.code() == "username_taken" ? "the user name is taken"
                          : error.code() == "username_invalid"
                              ? "a user name has 3 to 32 of a-z, 0-9, . _ -"
                          : error.code() == "password_invalid"
                              ? "the password (first line of standard input) needs 8 characters"
                              : "the e-mail address is not valid")
                      << "\n";
            return 1;
        }
        std::cout << "added " << username << "\n";
        return 0;
    }
    // Every other command needs an existing account, so an unknown command with a missing user
    // reports "no user" before the unknown-command error.
    const auto account = store->findAccount(username);
    if (!account) {
        std::cerr << "quillfern-account-server: no user " << username << "\n";
        return 1;
    }
    if (command == "otp") {
        if (line.has("off")) {
            store->setTotpSecret(account->id, std::nullopt);
            std::cout << "second factor off for " << username << "\n";
            return 0;
        }
        // An existing secret is reused, so running otp again prints the same address.
        std::string secret = account->totpSecret.value_or("");
        if (secret.empty()) {
            // Crypto is initialised only on this path, the one that creates a new secret.
            initialiseCrypto();
            secret = Totp::newSecret();
            store->setTotpSecret(account->id, secret);
        }
        std::cout << Totp::address(issuerFor(origin), username, secret) << "\n";
        return 0;
    }
    if (command == "delete") {
        store->deleteAccount(account->id);
        std::cout << "deleted " << username << "\n";
        return 0;
    }
    throw UsageError("unknown user command " + command);
}

}  // namespace quillfern::server
