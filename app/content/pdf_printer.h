#pragma once

#include <webkit/webkit.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "async/task.h"

namespace quillfern {

// Renders the page of `view` as a PDF document through GTK's "Print to File" printer (the
// engine has no direct PDF export), by way of a temporary file that is removed afterwards.
// Gives none when printing fails.
Task<std::optional<std::vector<std::byte>>> printToPdf(WebKitWebView* view);

}  // namespace quillfern
