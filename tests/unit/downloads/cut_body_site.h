#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>

#include "async/g_object_ptr.h"

namespace quillfern::test {

// A loopback server on 127.0.0.1 whose answer stops early but closes the connection in good
// order, so that only the announced length tells that the body is cut:
//   /cut/<name>          announces Content-Length 200000, sends 100,000 bytes
//   /cut-gzip/<name>     100,000 bytes compressed, "Content-Encoding: gzip", the compressed
//                        length announced and half of it sent
//   /cut-deflate/<name>  the same with "Content-Encoding: deflate"
// Anything else is a whole 200 answer of 100,000 bytes, to show the server itself works.
class CutBodySite {
  public:
    static constexpr std::size_t kSent = 100'000;
    static constexpr std::size_t kAnnounced = 200'000;

    CutBodySite();
    CutBodySite(const CutBodySite&) = delete;
    CutBodySite& operator=(const CutBodySite&) = delete;
    ~CutBodySite();

    std::string url(std::string_view path) const;

  private:
    GObjectPtr<GSocketService> _service;
    int _port = 0;
};

}  // namespace quillfern::test
