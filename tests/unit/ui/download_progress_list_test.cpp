/*
 * Checks that the download list keeps one card per path, updates that card in place, and hides
 * itself when its last card is removed.
 */
#include "ui/download_progress_list.h"

#include <gtkmm/progressbar.h>

#include "ui_fixture.h"

namespace quillfern::test {
namespace {

using DownloadProgressListTest = UiFixture;

TEST_F(DownloadProgressListTest, ShowsACardPerRunningDownloadUntilItEnds) {
    // Sizes as GLib writes them, with a no-break space before the unit.
    DownloadProgressList list;
    EXPECT_FALSE(list.get_visible());

    list.update("/a/report.pdf", "report.pdf", 0, 2'000'000);
    // With no total, the card shows only the received size.
    list.update("/b/stream", "stream", 1'500, std::nullopt);
    // The same path again replaces the first card's numbers without adding a card. 500,000 of
    // 2,000,000 bytes gives the 0.25 fraction and "500.0 kB / 2.0 MB".
    list.update("/a/report.pdf", "report.pdf", 500'000, 2'000'000);
    EXPECT_TRUE(list.get_visible());
    EXPECT_EQ(list.cardTexts(),
              (std::vector<std::string>{"report.pdf — 500.0\u00a0kB / 2.0\u00a0MB",
                                        "stream — 1.5\u00a0kB"}));
    auto bars = find<Gtk::ProgressBar>(list);
    ASSERT_EQ(bars.size(), 2U);
    EXPECT_DOUBLE_EQ(bars[0]->get_fraction(), 0.25);

    list.remove("/a/report.pdf");
    EXPECT_EQ(list.cardTexts(), std::vector<std::string>{"stream — 1.5\u00a0kB"});
    // An unknown path is ignored, and the stream card stays until its own removal hides the list.
    list.remove("/never/started");
    list.remove("/b/stream");
    EXPECT_FALSE(list.get_visible());
}

}  // namespace
}  // namespace quillfern::test
