/*
 * Turns the serve arguments into ServerSettings, applies the TLS priority, builds an AccountServer
 * and runs a GLib main loop until SIGTERM or SIGINT. settingsFrom makes the checks between options
 * and throws UsageError. serveCommand adds the one check that needs the finished settings. With
 * --check, the server is still built, so the store is prepared and the front set up before the
 * report, and the command returns without running the loop.
 */
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <iostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "http/account_server.h"
#include "http/tls_policy.h"

namespace quillfern::server {
namespace {

// Quits the loop on the first stop signal; G_SOURCE_REMOVE removes that signal's source once it
// has fired.
gboolean onStopSignal(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

ServerSettings settingsFrom(const CommandLine& line) {
    if (!line.has("listen")) {
        throw UsageError("serve needs --listen ADDRESS:PORT");
    }
    // --database alone is enough; when both are given, StoreLocation receives both strings.
    if (!line.has("data") && !line.has("database")) {
        throw UsageError("serve needs --data DIR (or --database postgresql://...)");
    }
    const bool behindProxy = line.has("behind-proxy");
    const bool tls = line.has("cert") || line.has("key");
    // tls is true if either file is named. Exactly one of TLS and --behind-proxy must hold, and
    // TLS needs both files, so --cert alone, or --cert with --behind-proxy, is refused.
    if (tls == behindProxy || (tls && (!line.has("cert") || !line.has("key")))) {
        throw UsageError("serve needs either --cert FILE --key FILE or --behind-proxy");
    }
    if (line.has("trust-forwarded-for") && !behindProxy) {
        throw UsageError("--trust-forwarded-for goes with --behind-proxy only");
    }
    ServerSettings settings;
    // Absent options arrive here as empty strings, since value() returns empty for them.
    settings.store = StoreLocation(line.value("data"), line.value("database"));
    const ListenAddress address = parseListenAddress(line.value("listen"));
    settings.listen.host = address.host;
    settings.listen.port = address.port;
    settings.listen.certFile = line.value("cert");
    settings.listen.keyFile = line.value("key");
    settings.listen.trustForwardedFor = line.has("trust-forwarded-for");
    ConnectionLimits& limits = settings.listen.limits;
    // Behind a proxy every connection comes from the proxy: a cap per address would cap it.
    if (behindProxy) {
        // This is set before the number() calls, so an explicit --max-connections-per-address
        // still overrides it.
        limits.maxConnectionsPerAddress = 0;
    }
    // Leaves the default in target when the option is absent. The six-digit cap keeps stoi within
    // int range. --body-timeout 0 is refused because least is 1, while
    // --max-connections-per-address 0 passes.
    const auto number = [&line](const std::string& name, int& target, int least) {
        if (!line.has(name)) {
            return;
        }
        const std::string text = line.value(name);
        if (text.empty() || text.size() > 6 ||
            text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) < least) {
            throw UsageError("--" + name + " wants a whole number of at least " +
                             std::to_string(least));
        }
        target = std::stoi(text);
    };
    number("handshake-timeout", limits.handshakeSeconds, 1);
    number("header-timeout", limits.headerSeconds, 1);
    number("body-timeout", limits.bodySeconds, 1);
    number("keepalive-timeout", limits.keepAliveSeconds, 1);
    number("max-connections", limits.maxConnections, 1);
    number("max-connections-per-address", limits.maxConnectionsPerAddress, 0);
    if (line.has("origin")) {
        settings.origin = parseOrigin(line.value("origin"));
    } else if (behindProxy) {
        throw UsageError("--behind-proxy needs --origin https://HOST, the address users see");
    } else if (address.host == "0.0.0.0" || address.host == "::") {
        throw UsageError("listening on all addresses needs --origin https://HOST[:PORT]");
    }
    return settings;
}

}  // namespace

int serveCommand(const std::vector<std::string>& arguments) {
    const CommandLine line(arguments, {"behind-proxy", "trust-forwarded-for", "check"});
    line.allowOnly({"data", "database", "listen", "cert", "key", "behind-proxy",
                    "trust-forwarded-for", "origin", "check", "handshake-timeout", "header-timeout",
                    "body-timeout", "keepalive-timeout", "max-connections",
                    "max-connections-per-address", "tls-priority"});
    if (!line.words().empty()) {
        throw UsageError("unexpected " + line.words()[0]);
    }
    ServerSettings settings = settingsFrom(line);
    // An empty certFile means the service is behind a proxy, so it has no TLS for a priority to
    // govern.
    if (line.has("tls-priority") && settings.listen.certFile.empty()) {
        throw UsageError("--tls-priority goes with --cert and --key");
    }
    // The policy is applied before the server exists, with the default priority when the option is
    // absent.
    TlsPolicy::apply(line.has("tls-priority") ? line.value("tls-priority")
                                              : TlsPolicy::defaultPriority);
    // Read before settings is moved into the server.
    const std::string storeName = settings.store.describe();
    SystemClock clock;
    // With SIGPIPE ignored, writing to a connection the client closed returns an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);
    AccountServer server(std::move(settings), clock);
    if (line.has("check")) {
        std::cout << "configuration ok: " << server.origin() << ", " << storeName << "\n";
        return 0;
    }
    // The loop runs the global default context (nullptr), where g_timeout_add_seconds put the
    // server's purge timer.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, &onStopSignal, loop);
    g_unix_signal_add(SIGINT, &onStopSignal, loop);
    std::cout << "serving " << server.origin() << " on port " << server.port() << " from "
              << storeName << std::endl;
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    std::cout << "stopped" << std::endl;
    return 0;
}

}  // namespace quillfern::server
