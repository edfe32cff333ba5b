/*
 * Checks how loadErrorFrom maps a GError's domain and code to a load error category and keeps the
 * error's message as the description. The errors come from GIO, the resolver, TLS, libsoup and
 * WebKit. Each case builds a real GError, converts it and frees it before comparing. A second
 * overload also takes the load attempt, and the attempt's duration decides whether a connection
 * the engine cancelled counts as a time-out. loadErrorLogLine turns the result into the debug log
 * line.
 */
#include "content/load_error.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

namespace quillfern {
namespace {

// One table row: the error domain and code to build, and the category expected for them.
struct Case {
    GQuark domain;
    int code;
    const char* category;
};

TEST(LoadErrorTest, ClassifiesErrorsOfEveryLibraryThatCanFailALoad) {
    const Case cases[] = {
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "TIMEOUT"},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "CONNECT"},
        {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "CONNECT"},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "IO"},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "HOST_LOOKUP"},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, "HOST_LOOKUP"},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "FAILED_SSL_HANDSHAKE"},
        {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, "FAILED_SSL_HANDSHAKE"},
        {G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, "FAILED_SSL_HANDSHAKE"},
        {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, "REDIRECT_LOOP"},
        {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_REDIRECT_BAD_URI, "BAD_URL"},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, "UNSUPPORTED_SCHEME"},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "CANCELLED"},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, "UNKNOWN"},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, "BAD_URL"},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
         "FRAME_LOAD_INTERRUPTED"},
        // A code that only means something in another domain must not be taken for it.
        {WEBKIT_NETWORK_ERROR, G_IO_ERROR_TIMED_OUT, "UNKNOWN"},
        {g_quark_from_static_string("some-other-error-quark"), 1, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "what happened");
        LoadError loadError = loadErrorFrom(*error);
        g_error_free(error);
        // The domain name and code are streamed with a failure, because inside a loop nothing else
        // tells which row failed.
        EXPECT_EQ(loadError, (LoadError{c.category, "what happened"}))
            << g_quark_to_string(c.domain) << " " << c.code;
    }
}

// GIO's CANCELLED is the engine dropping a connection, never the user's stop (WebKit's own).
TEST(LoadErrorTest, AConnectionTheEngineDroppedIsATimeOutOnlyAfterItsTimeOut) {
    using namespace std::chrono_literals;
    // Each row pairs an attempt, an address and a duration, with the category expected for the
    // same cancelled error. At 10 s and 11 s the category is TIMEOUT whatever the scheme. After 30
    // ms the address decides instead: TLS for the self-signed host and CONNECT for the closed
    // loopback port.
    const struct {
        LoadAttempt attempt;
        const char* category;
    } cases[] = {
        {{"http://10.0.0.1/", 10s}, "TIMEOUT"},
        {{"https://10.0.0.1/", 11s}, "TIMEOUT"},
        {{"https://self-signed.example/", 30ms}, "FAILED_SSL_HANDSHAKE"},
        {{"http://127.0.0.1:1/", 30ms}, "CONNECT"},
    };
    // One error serves every row, so only the attempt differs between them; it is freed once,
    // after the loop.
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
    for (const auto& c : cases) {
        EXPECT_EQ(loadErrorFrom(*error, c.attempt),
                  (LoadError{c.category, "Operation was cancelled"}))
            << c.attempt.uri;
    }
    g_error_free(error);
}

TEST(LoadErrorTest, LogLineNamesCategoryThenDescription) {
    // The line is the fixed prefix, then the category, a single space and the description.
    EXPECT_EQ(loadErrorLogLine({"TIMEOUT", "Socket I/O timed out"}),
              "Browser WebView load error: TIMEOUT Socket I/O timed out");
}

}  // namespace
}  // namespace quillfern
