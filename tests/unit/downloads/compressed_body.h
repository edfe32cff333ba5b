#pragma once

#include <gio/gio.h>

#include <string>

namespace quillfern::test {

// `body` encoded by zlib as a server encodes it for Content-Encoding "gzip" (the gzip format)
// or "deflate" (the zlib format).
std::string compressed(const std::string& body, GZlibCompressorFormat format);

}  // namespace quillfern::test
