/*
 * Renders the current page to PDF and writes it off the main loop, under a millisecond-stamped
 * name in the documents folder. The written path is then named in a notice.
 */
#include "tools/save_pdf.h"

#include <string>
#include <vector>

#include "platform/background_call.h"
#include "tools/durable_file.h"

namespace quillfern {

Task<void> savePdf(BrowserHomeState& state, SavePdfServices services) {
    std::optional<std::vector<std::byte>> pdf;
    if (std::shared_ptr<WebController> controller = state.webController) {
        try {
            pdf = co_await controller->createPdf();
        } catch (const std::exception&) {
            // A page the engine could not render is reported as no PDF, below.
        }
    }
    // An empty PDF counts as a failed render.
    if (!pdf || pdf->empty()) {
        services.notices.notice(state.t("ui_failed"));
        co_return;
    }
    std::filesystem::path path;
    try {
        auto folder = co_await services.documents.folder();
        path = folder / ("QUILLFERN-" + std::to_string(services.clock.nowMs()) + ".pdf");
        // The lambda holds its own copy of the path and the moved bytes, so the background call
        // reads nothing from this coroutine's locals.
        std::function<bool()> write = [path, bytes = std::move(*pdf)] {
            writeFileDurably(path, bytes);
            return true;
        };
        co_await backgroundCall(std::move(write));
    } catch (const std::exception&) {
        co_return;
    }
    services.notices.notice(path.string());
}

}  // namespace quillfern
