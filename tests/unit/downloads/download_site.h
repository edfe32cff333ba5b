#pragma once

#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "async/g_object_ptr.h"

namespace quillfern::test {

// A loopback web server for downloads, on 127.0.0.1 at a free port:
//   any other path         200 with `body(path)`, "/files/<name>" say
//   /partial/<name>        206 with the same kind of body and a Content-Range
//   /missing/<name>        404
//   /redirect/<n>/<name>   a chain of n redirects ending at /files/<name>
//   /drop/<name>           announces 4 MiB, sends 64 KiB, then closes the connection
//   /gzip/<name>           200 with `body(path)` compressed, "Content-Encoding: gzip"
//   /deflate/<name>        the same with "Content-Encoding: deflate"
class DownloadSite {
  public:
    DownloadSite();
    DownloadSite(const DownloadSite&) = delete;
    DownloadSite& operator=(const DownloadSite&) = delete;
    ~DownloadSite();

    std::string url(std::string_view path) const;
    // What /files and /partial send for the request path `path` (encoded or not), and what
    // /gzip and /deflate send once decoded.
    static std::string body(std::string_view path);
    int requestCount() const { return _requests; }

  private:
    static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                          gpointer self);
    static void answerWithDrop(SoupServerMessage* message);

    GObjectPtr<SoupServer> _server;
    int _port = 0;
    int _requests = 0;
};

}  // namespace quillfern::test
