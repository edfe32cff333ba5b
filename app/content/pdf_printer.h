#pragma once

#include <webkit/webkit.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "async/task.h"

namespace quillfern {

// Renders the page of `view` as a PDF document through GTK's printer that prints to a file (the
// engine has no direct PDF export), by way of a temporary file that is removed afterwards.
// Gives none when printing fails or there is no such printer.
Task<std::optional<std::vector<std::byte>>> printToPdf(WebKitWebView* view);

}  // namespace quillfern
