/*
 * Turns a GError from WebKit, libsoup or GIO into a category name. categoryName first checks GIO's
 * cancellation, which it resolves by the attempt's wait time and scheme. It then treats any TLS
 * error as a failed handshake, then scans the table for a matching domain and code, and falls back
 * to "UNKNOWN". loadErrorFrom pairs the name with the error's message, and loadErrorLogLine
 * formats the two as one log line.
 */
#include "content/load_error.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <array>

namespace quillfern {
namespace {

// The domain is stored as a function and called on each lookup, because a GQuark is only known at
// run time.
struct Category {
    GQuark (*domain)();
    int code;
    const char* name;
};

// WebKit passes the errors of its network process on with their original domain, so one page
// load can fail with an error of any of these libraries.
const std::array kCategories{
    Category{webkit_network_error_quark, WEBKIT_NETWORK_ERROR_FAILED, "UNKNOWN"},
    Category{webkit_network_error_quark, WEBKIT_NETWORK_ERROR_TRANSPORT, "IO"},
    Category{webkit_network_error_quark, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL,
             "UNSUPPORTED_SCHEME"},
    Category{webkit_network_error_quark, WEBKIT_NETWORK_ERROR_CANCELLED, "CANCELLED"},
    Category{webkit_network_error_quark, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST,
             "FILE_NOT_FOUND"},
    Category{webkit_policy_error_quark, WEBKIT_POLICY_ERROR_FAILED, "UNKNOWN"},
    Category{webkit_policy_error_quark, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE,
             "UNSUPPORTED_CONTENT"},
    Category{webkit_policy_error_quark, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, "BAD_URL"},
    Category{webkit_policy_error_quark, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
             "FRAME_LOAD_INTERRUPTED"},
    Category{webkit_policy_error_quark, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT,
             "RESTRICTED_PORT"},
    Category{g_io_error_quark, G_IO_ERROR_TIMED_OUT, "TIMEOUT"},
    Category{g_io_error_quark, G_IO_ERROR_CONNECTION_REFUSED, "CONNECT"},
    Category{g_io_error_quark, G_IO_ERROR_HOST_UNREACHABLE, "CONNECT"},
    Category{g_io_error_quark, G_IO_ERROR_NETWORK_UNREACHABLE, "CONNECT"},
    Category{g_io_error_quark, G_IO_ERROR_PROXY_FAILED, "CONNECT"},
    Category{g_io_error_quark, G_IO_ERROR_PROXY_AUTH_FAILED, "PROXY_AUTHENTICATION"},
    Category{g_io_error_quark, G_IO_ERROR_PROXY_NEED_AUTH, "PROXY_AUTHENTICATION"},
    Category{g_io_error_quark, G_IO_ERROR_HOST_NOT_FOUND, "HOST_LOOKUP"},
    Category{g_io_error_quark, G_IO_ERROR_CONNECTION_CLOSED, "IO"},
    Category{g_io_error_quark, G_IO_ERROR_BROKEN_PIPE, "IO"},
    Category{g_io_error_quark, G_IO_ERROR_PARTIAL_INPUT, "IO"},
    Category{g_io_error_quark, G_IO_ERROR_INVALID_DATA, "IO"},
    Category{g_io_error_quark, G_IO_ERROR_NOT_FOUND, "FILE_NOT_FOUND"},
    Category{g_resolver_error_quark, G_RESOLVER_ERROR_NOT_FOUND, "HOST_LOOKUP"},
    Category{g_resolver_error_quark, G_RESOLVER_ERROR_TEMPORARY_FAILURE, "HOST_LOOKUP"},
    Category{g_resolver_error_quark, G_RESOLVER_ERROR_INTERNAL, "HOST_LOOKUP"},
    Category{soup_session_error_quark, SOUP_SESSION_ERROR_PARSING, "IO"},
    Category{soup_session_error_quark, SOUP_SESSION_ERROR_ENCODING, "IO"},
    Category{soup_session_error_quark, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, "REDIRECT_LOOP"},
    Category{soup_session_error_quark, SOUP_SESSION_ERROR_TOO_MANY_RESTARTS, "REDIRECT_LOOP"},
    Category{soup_session_error_quark, SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION, "BAD_URL"},
    Category{soup_session_error_quark, SOUP_SESSION_ERROR_REDIRECT_BAD_URI, "BAD_URL"},
};

// The engine gives up on a connection that is not accepted after 10 s; a connection dropped
// well before that failed for another reason.
constexpr std::chrono::seconds kShortestEngineTimeOut{5};

// Examples: a 12 s wait gives "TIMEOUT"; a 1 s wait on an https address gives
// "FAILED_SSL_HANDSHAKE", and on http "CONNECT". A default LoadAttempt (no wait, empty address)
// gives "CONNECT".
const char* droppedConnectionCategory(const LoadAttempt& attempt) {
    if (attempt.waited >= kShortestEngineTimeOut) {
        return "TIMEOUT";
    }
    return attempt.uri.starts_with("https:") ? "FAILED_SSL_HANDSHAKE" : "CONNECT";
}

const char* categoryName(const GError& error, const LoadAttempt& attempt) {
    // Checked before the table, which has no entry for GIO's CANCELLED.
    if (g_error_matches(&error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return droppedConnectionCategory(attempt);
    }
    // Every TLS failure, whatever its code, means the secure connection could not be set up.
    if (error.domain == G_TLS_ERROR) {
        return "FAILED_SSL_HANDSHAKE";
    }
    // The first entry whose domain and code both match wins; several codes share one name.
    for (const auto& category : kCategories) {
        if (error.domain == category.domain() && error.code == category.code) {
            return category.name;
        }
    }
    return "UNKNOWN";
}

}  // namespace

LoadError loadErrorFrom(const GError& error, const LoadAttempt& attempt) {
    // A null message gives an empty description.
    return {categoryName(error, attempt), error.message != nullptr ? error.message : ""};
}

std::string loadErrorLogLine(const LoadError& error) {
    // Example: "Browser WebView load error: TIMEOUT " followed by the engine's description.
    return "Browser WebView load error: " + error.category + " " + error.description;
}

}  // namespace quillfern
