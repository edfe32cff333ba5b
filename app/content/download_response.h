#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdint>
#include <optional>
#include <string>

#include "async/g_object_ptr.h"
#include "async/task.h"

namespace quillfern {

// The answer to a download's GET, its body not read yet. Each download has an HTTP client of
// its own, closed with this object.
class DownloadResponse {
  public:
    static constexpr int kMaxRedirects = 5;

    // Sends a plain GET for `url` and waits for the head, following at most `kMaxRedirects`
    // redirects to http or https addresses. Throws DownloadError unless the final status is 200
    // or 206, `Cancelled` when `cancellable` fires first.
    static Task<DownloadResponse> open(std::string url, GCancellable* cancellable);

    DownloadResponse(DownloadResponse&&) noexcept = default;
    DownloadResponse& operator=(DownloadResponse&&) noexcept = default;
    ~DownloadResponse();

    // The body as the file holds it: a compressed body (Content-Encoding) comes decoded.
    GInputStream* body() const { return _body.get(); }
    // The file's size, when the server gave it: the body's announced length, unless the body
    // is compressed, for which only the compressed length is announced.
    std::optional<std::int64_t> fileSize() const;
    // Throws DownloadError unless the body that ended is the whole of what was announced. A
    // server that closes the connection in good order before the end has not sent the file,
    // and the HTTP client does not say so itself, not even its decoder of compressed bodies.
    void requireWhole() const;

  private:
    // The announced length of the body as sent, compressed or not.
    std::optional<std::int64_t> announcedLength() const;

    DownloadResponse(GObjectPtr<SoupSession> session, GObjectPtr<SoupMessage> message,
                     GObjectPtr<GInputStream> body)
        : _session(std::move(session)), _message(std::move(message)), _body(std::move(body)) {}

    GObjectPtr<SoupSession> _session;
    GObjectPtr<SoupMessage> _message;
    GObjectPtr<GInputStream> _body;
};

}  // namespace quillfern
