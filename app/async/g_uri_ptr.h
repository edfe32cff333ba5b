#pragma once

#include <glib.h>

#include <memory>

namespace quillfern {

// Sole owner of a parsed address (`g_uri_parse` and its kin).
struct GUriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

}  // namespace quillfern
