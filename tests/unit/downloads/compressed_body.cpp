/*
 * Compresses a whole test body in one g_converter_convert call, using a zlib compressor of the
 * given format at its default level. It throws unless that call finishes and consumes all input.
 */
#include "compressed_body.h"

#include <stdexcept>

#include "async/g_error_ptr.h"
#include "async/g_object_ptr.h"

namespace quillfern::test {

std::string compressed(const std::string& body, GZlibCompressorFormat format) {
    auto compressor = GObjectPtr<GZlibCompressor>::adopt(g_zlib_compressor_new(format, -1));
    // 1024 spare bytes give room for format headers and for bodies that do not shrink, since a
    // single call must write the whole output.
    std::string out(body.size() + 1024, '\0');
    gsize read = 0;
    gsize written = 0;
    GErrorPtr error;
    auto result =
        g_converter_convert(G_CONVERTER(compressor.get()), body.data(), body.size(), out.data(),
                            out.size(), G_CONVERTER_INPUT_AT_END, &read, &written, error.out());
    if (result != G_CONVERTER_FINISHED || read != body.size()) {
        throw std::runtime_error("cannot compress a test body");
    }
    out.resize(written);
    return out;
}

}  // namespace quillfern::test
