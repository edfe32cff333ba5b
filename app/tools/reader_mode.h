#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "core/browser_home_state.h"
#include "core/notices.h"

namespace quillfern {

// Run in the page: the rendered text of the first article or main element, or of the body,
// with the document's title, as the JSON text of {"title", "text"}.
extern const std::string_view kReaderScript;

// The reader text in what the web view gave for the script (its value as JSON text): the
// trimmed "text" member, or none when the value is not the JSON of such an object or the text
// is shorter than the reader's minimum.
std::optional<std::string> readerTextFrom(const std::optional<std::string>& scriptValue);

// Opens the reader panel over the current page with its main text, or shows the notice that
// the page has none to read (also on the start page).
Task<void> reader(BrowserHomeState& state, Notices& notices);

}  // namespace quillfern
