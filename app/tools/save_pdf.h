#pragma once

#include "async/task.h"
#include "core/browser_home_state.h"
#include "core/notices.h"
#include "platform/clock.h"
#include "platform/documents.h"

namespace quillfern {

// What saving a page as PDF needs besides the window state.
struct SavePdfServices {
    Notices& notices;
    Documents& documents;
    Clock& clock;
};

// Renders the current page to "QUILLFERN-<ms>.pdf" in the documents folder and names the file's
// full path in a notice once it is on the disk. No page or no PDF gives the "ui_failed" notice;
// a documents folder or a write that fails ends it without one.
Task<void> savePdf(BrowserHomeState& state, SavePdfServices services);

}  // namespace quillfern
