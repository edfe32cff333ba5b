// Reader mode's acceptance of the page's text, and saving a page as PDF into a real folder.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/xdg_documents.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "tools/reader_mode.h"
#include "tools/save_pdf.h"
#include "tools_fixture.h"

namespace quillfern {
namespace {

using test::runTask;

// What the web view gives for the reader script: its string value as JSON text.
std::string scriptValue(const nlohmann::json& result) {
    // The object is serialized to JSON text, and that text is serialized again as a JSON string.
    // For example, {"text":"x"} arrives as a quoted, escaped string literal, so readerTextFrom
    // receives a JSON string whose content is itself JSON.
    return nlohmann::json(result.dump()).dump();
}

// Appends `piece` `times` times. A count of zero or less gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Text is accepted only from a "text" string member of an object, with at least 80 UTF-16 units
// left after trimming both ends. "title" plays no part. An emoji outside the Basic Multilingual
// Plane counts 2: 39 × 2 + "a" + "字" = 80 passes, and 38 × 2 + 3 = 79 fails. The trimmed case
// keeps 40 + 2 newlines + 40 = 82 units. The padded case shrinks to 79 and fails.
TEST(ReaderTextTest, AcceptsOnlyAnObjectWithEnoughTrimmedText) {
    const std::string eighty = repeated("a", 80);
    // `value` is what the web view returned, with nullopt meaning no value at all. `text` is the
    // expected result, with nullopt meaning rejection.
    const struct {
        const char* name;
        std::optional<std::string> value;
        std::optional<std::string> text;
    } cases[] = {
        {"80 units", scriptValue({{"title", "T"}, {"text", eighty}}), eighty},
        {"79 units", scriptValue({{"text", repeated("a", 79)}}), std::nullopt},
        // 39 emoji are 78 UTF-16 units, one more letter and a CJK character make 80.
        {"emoji count twice", scriptValue({{"text", repeated("😀", 39) + "a字"}}),
         repeated("😀", 39) + "a字"},
        {"38 emoji and 3 letters are 79", scriptValue({{"text", repeated("😀", 38) + "abc"}}),
         std::nullopt},
        {"trimmed at both ends, inner lines kept",
         scriptValue(
             {{"text", "\n\n  " + repeated("a", 40) + "\n\n" + repeated("b", 40) + " \t\n"}}),
         repeated("a", 40) + "\n\n" + repeated("b", 40)},
        {"spaces do not count", scriptValue({{"text", "   " + repeated("a", 79) + "   "}}),
         std::nullopt},
        {"no text member", scriptValue({{"title", eighty}}), std::nullopt},
        {"text not a text", scriptValue({{"text", 12}}), std::nullopt},
        {"not an object", scriptValue(nlohmann::json::array({eighty})), std::nullopt},
        {"not JSON", nlohmann::json("{" + eighty).dump(), std::nullopt},
        {"no value", std::nullopt, std::nullopt},
        {"null value", "null", std::nullopt},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case's name, since all cases share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readerTextFrom(c.value), c.text);
    }
}

using ReaderTest = test::ToolsFixture;

TEST_F(ReaderTest, OpensThePanelWithTheTextOrShowsTheNotice) {
    // With no page shown, only the notice appears (the fixture's lookup turns the key into "T:…"),
    // and the panel stays closed.
    runTask(reader(state, notices));
    EXPECT_EQ(notices.shown, std::vector<std::string>{"T:ui_reader_mode_unavailable"});
    EXPECT_FALSE(state.readerText);

    showPage("https://example.com/");
    // 92 characters with one space at each end, trimmed to the 90 expected below.
    controller->scriptResult = scriptValue({{"text", " " + repeated("x", 90) + " "}});
    runTask(reader(state, notices));
    // The fake controller records each script it runs: exactly one run, of the reader script.
    EXPECT_EQ(controller->scripts, std::vector<std::string>{std::string(kReaderScript)});
    EXPECT_EQ(state.readerText, repeated("x", 90));

    // A failed extraction keeps the panel as it was.
    controller->scriptResult = scriptValue({{"text", "short"}});
    runTask(reader(state, notices));
    // The too-short text adds a second notice, and the earlier text stays in place.
    EXPECT_EQ(notices.shown.size(), 2U);
    EXPECT_EQ(state.readerText, repeated("x", 90));
}

class SavePdfTest : public test::ToolsFixture {
  protected:
    // Bundles the fixture's notices and clock with this test's documents folder.
    SavePdfServices services() {
        return {.notices = notices, .documents = documents, .clock = clock};
    }

    // Declared before `documents`, so it already exists when `documents` is built from its path.
    // Reordering the two would read an unbuilt member.
    test::TempDir folder;
    // Points at a Documents folder that does not exist yet, so savePdf has to create it.
    XdgDocuments documents{folder.path() / "Documents"};
};

TEST_F(SavePdfTest, WithoutAPageOrBytesShowsFailed) {
    // First without any page, then with a page but zero PDF bytes. Each attempt shows the failed
    // notice.
    runTask(savePdf(state, services()));
    showPage("https://example.com/");
    controller->pdf = std::vector<std::byte>{};
    runTask(savePdf(state, services()));
    EXPECT_EQ(notices.shown, (std::vector<std::string>{"T:ui_failed", "T:ui_failed"}));
}

TEST_F(SavePdfTest, WritesTheBytesAndNamesTheFullPath) {
    showPage("https://example.com/");
    controller->pdf =
        std::vector<std::byte>{std::byte{'%'}, std::byte{'P'}, std::byte{'D'}, std::byte{'F'}};
    // The clock's value appears verbatim in the file name below.
    clock.set(1'712'345'678'901);
    runTask(savePdf(state, services()));
    auto expected = folder.path() / "Documents" / "QUILLFERN-1712345678901.pdf";
    // On success the notice is the full path itself, not a translated key.
    ASSERT_EQ(notices.shown, std::vector<std::string>{expected.string()});
    std::ifstream file(expected, std::ios::binary);
    // Reads the whole file back in binary mode to compare the exact bytes.
    std::string content{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(content, "%PDF");
}

TEST_F(SavePdfTest, AFolderThatCannotBeMadeEndsWithoutANotice) {
    // A plain file takes the place where a directory is needed, so creating Documents beneath it
    // fails.
    std::ofstream(folder.path() / "file") << "in the way";
    XdgDocuments blocked(folder.path() / "file" / "Documents");
    showPage("https://example.com/");
    controller->pdf = std::vector<std::byte>{std::byte{1}};
    runTask(savePdf(state, {.notices = notices, .documents = blocked, .clock = clock}));
    // A folder that cannot be made ends the save silently, with no failed notice either.
    EXPECT_TRUE(notices.shown.empty());
}

// Lets this process write files of at most `bytes`; a longer write fails with EFBIG (the
// signal that would end the process instead is ignored meanwhile).
class FileSizeLimit {
  public:
    // Only the soft limit changes, and the hard limit is kept. SIGXFSZ is ignored before the limit
    // applies, so an oversized write returns an error instead of ending the test process.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &_saved);
        _savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and then the previous signal handler.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _savedSignal);
    }

  private:
    rlimit _saved{};
    void (*_savedSignal)(int) = nullptr;
};

TEST_F(SavePdfTest, AWriteThatFailsHalfwayLeavesNoFileAndNoNotice) {
    showPage("https://example.com/");
    // 64 KiB against the 4096-byte limit below, so the write stops partway through.
    controller->pdf = std::vector<std::byte>(64 * 1024, std::byte{'x'});
    // Made beforehand so the failure comes from the write, not from creating the folder.
    std::filesystem::create_directories(folder.path() / "Documents");
    {
        FileSizeLimit limit(4096);
        runTask(savePdf(state, services()));
    }
    EXPECT_TRUE(notices.shown.empty());
    // The partly written file must not remain in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "Documents"));
}

}  // namespace
}  // namespace quillfern
