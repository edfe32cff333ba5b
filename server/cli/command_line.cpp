/*
 * Splits an argument list into plain words and named options, and checks two option values: a
 * listen address and an https origin. The constructor makes the only pass over the arguments.
 * After that, value, has and allowOnly just read the resulting map, so a subcommand calls
 * allowOnly before it relies on option names. The two parsers report bad input by throwing
 * UsageError with text meant for the user.
 */
#include "cli/command_line.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace quillfern::server {

// Words may come before, between or after options. With flags {"off"}, the arguments
// {"otp","alice","--off","--data","/srv"} give words {"otp","alice"}, off="" and data="/srv". A
// repeated option keeps its last value, because _options is a map keyed by name.
CommandLine::CommandLine(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& flags) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!argument.starts_with("--")) {
            _words.push_back(argument);
            continue;
        }
        const std::string name = argument.substr(2);
        if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
            _options[name] = "";
            continue;
        }
        // A value-taking option given as the last argument has nothing to take, so it is refused
        // rather than stored empty.
        if (i + 1 >= arguments.size()) {
            throw UsageError("--" + name + " needs a value");
        }
        // The next argument becomes the value even if it starts with "--": "--data --check" sets
        // data to "--check".
        _options[name] = arguments[++i];
    }
}

// Flags are stored with an empty value, so this cannot tell a flag or an absent option from an
// empty value; has() answers presence.
std::string CommandLine::value(const std::string& name) const {
    const auto found = _options.find(name);
    return found != _options.end() ? found->second : std::string();
}

bool CommandLine::has(const std::string& name) const {
    return _options.contains(name);
}

// Only the first unknown name, in map order, is reported.
void CommandLine::allowOnly(const std::vector<std::string>& known) const {
    for (const auto& [name, value] : _options) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            throw UsageError("unknown option --" + name);
        }
    }
}

ListenAddress parseListenAddress(const std::string& text) {
    // Splitting at the last colon leaves an IPv6 address its own colons: "[::1]:8443" gives host
    // "::1" and port 8443.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        throw UsageError("--listen wants ADDRESS:PORT, for example 127.0.0.1:8443");
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string portText = text.substr(colon + 1);
    // The five-digit cap keeps stoi within int range before the 65535 check runs; port 0 is
    // accepted.
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(portText) > 65535) {
        throw UsageError("--listen: the port must be a number from 0 to 65535");
    }
    // Only IPv4 or IPv6 literals pass; host names are refused.
    if (!g_hostname_is_ip_address(host.c_str())) {
        throw UsageError("--listen: " + host + " is not an IP address");
    }
    return {host, std::stoi(portText)};
}

std::string parseOrigin(const std::string& text) {
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
        g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
    const auto refuse = [&]() {
        return UsageError("--origin wants https://HOST[:PORT] without a path, not " + text);
    };
    // A path of "/" counts as no path; any other path, userinfo, query or fragment is refused.
    if (!uri || g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "https") != 0 ||
        g_uri_get_host(uri.get()) == nullptr || *g_uri_get_host(uri.get()) == '\0' ||
        g_uri_get_userinfo(uri.get()) != nullptr || g_uri_get_query(uri.get()) != nullptr ||
        g_uri_get_fragment(uri.get()) != nullptr ||
        (std::string(g_uri_get_path(uri.get())) != "" &&
         std::string(g_uri_get_path(uri.get())) != "/")) {
        throw refuse();
    }
    std::unique_ptr<char, decltype(&g_free)> host(g_ascii_strdown(g_uri_get_host(uri.get()), -1),
                                                  &g_free);
    const int port = g_uri_get_port(uri.get());
    const std::string name = host.get();
    std::string origin =
        "https://" + (name.find(':') != std::string::npos ? "[" + name + "]" : name);
    // g_uri_get_port gives -1 when the text names no port.
    if (port != -1 && port != 443) {
        origin += ":" + std::to_string(port);
    }
    return origin;
}

}  // namespace quillfern::server
