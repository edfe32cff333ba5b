#include "content/download_response.h"

#include "async/cancelled.h"
#include "async/g_error_ptr.h"
#include "async/g_uri_ptr.h"
#include "async/gio_call.h"
#include "content/download_error.h"

namespace quillfern {
namespace {

// The flags libsoup itself parses web addresses with.
constexpr auto kHttpUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

bool isWebScheme(GUri* uri) {
    std::string scheme = g_uri_get_scheme(uri);
    return scheme == "http" || scheme == "https";
}

// The address a redirect points to, resolved against the address that answered; none when it
// has no usable target.
GUriPtr redirectTarget(SoupMessage* message) {
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (location == nullptr) {
        return nullptr;
    }
    GUriPtr target(
        g_uri_parse_relative(soup_message_get_uri(message), location, kHttpUriFlags, nullptr));
    if (target && !isWebScheme(target.get())) {
        return nullptr;
    }
    return target;
}

}  // namespace

Task<DownloadResponse> DownloadResponse::open(std::string url, GCancellable* cancellable) {
    auto session = GObjectPtr<SoupSession>::adopt(soup_session_new());
    auto held = GObjectPtr<GCancellable>::retain(cancellable);
    GUriPtr first(g_uri_parse(url.c_str(), kHttpUriFlags, nullptr));
    if (!first) {
        throw DownloadError();
    }
    auto message = GObjectPtr<SoupMessage>::adopt(soup_message_new_from_uri("GET", first.get()));
    // Redirects are followed here rather than by the client, which would follow far more.
    for (int redirects = 0;; ++redirects) {
        // The metrics count the body's bytes as they came over the network, before decoding.
        soup_message_add_flags(
            message.get(),
            static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT | SOUP_MESSAGE_COLLECT_METRICS));
        auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            soup_session_send_async(session.get(), message.get(), G_PRIORITY_DEFAULT, held.get(),
                                    done, data);
        });
        GErrorPtr error;
        auto body = GObjectPtr<GInputStream>::adopt(
            soup_session_send_finish(session.get(), result.get(), error.out()));
        if (!body) {
            if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                throw Cancelled();
            }
            throw DownloadError(error ? error->message : "Download failed");
        }
        auto status = soup_message_get_status(message.get());
        if (status == SOUP_STATUS_OK || status == SOUP_STATUS_PARTIAL_CONTENT) {
            co_return DownloadResponse(std::move(session), std::move(message), std::move(body));
        }
        GUriPtr target =
            SOUP_STATUS_IS_REDIRECTION(status) ? redirectTarget(message.get()) : nullptr;
        if (!target || redirects == kMaxRedirects) {
            throw DownloadError();
        }
        message = GObjectPtr<SoupMessage>::adopt(soup_message_new_from_uri("GET", target.get()));
    }
}

DownloadResponse::~DownloadResponse() {
    _body.reset();
    if (_session) {
        soup_session_abort(_session.get());
    }
}

std::optional<std::int64_t> DownloadResponse::announcedLength() const {
    auto* headers = soup_message_get_response_headers(_message.get());
    if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) {
        return std::nullopt;
    }
    return soup_message_headers_get_content_length(headers);
}

std::optional<std::int64_t> DownloadResponse::fileSize() const {
    const char* coding = soup_message_headers_get_one(
        soup_message_get_response_headers(_message.get()), "Content-Encoding");
    if (coding != nullptr && g_ascii_strcasecmp(coding, "identity") != 0) {
        return std::nullopt;
    }
    return announcedLength();
}

void DownloadResponse::requireWhole() const {
    // HTTP/2 marks the end of every body itself and checks it against the announced length;
    // its byte count also takes in the frames' own headers.
    if (soup_message_get_http_version(_message.get()) == SOUP_HTTP_2_0) {
        return;
    }
    auto announced = announcedLength();
    auto received = static_cast<std::int64_t>(soup_message_metrics_get_response_body_bytes_received(
        soup_message_get_metrics(_message.get())));
    if (announced && *announced != received) {
        throw DownloadError("The body ended after " + std::to_string(received) + " of " +
                            std::to_string(*announced) + " bytes");
    }
}

}  // namespace quillfern
