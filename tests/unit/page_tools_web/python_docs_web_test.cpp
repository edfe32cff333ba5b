// Page loads and find in page on real pages: Debian's Python documentation, served by Python's
// http.server.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "async/signal_connection.h"
#include "content/web_view.h"
#include "support/python_docs_server.h"
#include "support/run_task.h"
#include "tools/find_in_page.h"
#include "web_page_fixture.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using test::runTask;

class PythonDocsWebTest : public test::WebPageFixture {
  protected:
    // The test skips before the fixture builds a window, reporting the server's explanation. The
    // server starts only once the window is up.
    void SetUp() override {
        if (!test::PythonDocsServer::available()) {
            GTEST_SKIP() << test::PythonDocsServer::missing;
        }
        WebPageFixture::SetUp();
        docs = std::make_unique<test::PythonDocsServer>();
    }

    // Waiting for `state.loading` alone is not enough. The loop below keeps polling until the
    // page's own address matches `path` and its readyState has moved past 'loading'.
    void openDoc(const std::string& path) {
        runTask(state.navigate(docs->url(path)));
        waitForLoad();
        // The previous page's load may end after this one started: wait for this page, parsed
        // whole (its images may still be on their way).
        const nlohmann::json loaded = docs->url(path) + " parsed";
        // `value` parses the script's result as JSON, so `loaded` is a JSON string. The two are
        // equal only when both the address and the " parsed" suffix match.
        ASSERT_TRUE(test::iterateUntil(
            [&] {
                return value(
                           "location.href + (document.readyState == 'loading' ? '' : ' parsed')") ==
                       loaded;
            },
            60s))
            << state.tab().url;
    }

    // The value of a script that gives a JSON value.
    nlohmann::json value(const std::string& script) {
        // A script with no value becomes JSON null, which never equals a string, so polling
        // callers simply keep waiting.
        return nlohmann::json::parse(evaluate(script).value_or("null"));
    }

    // How often `needle` occurs in `text`, ignoring ASCII case.
    static int occurrences(std::string text, std::string needle) {
        // Each char goes through unsigned char before std::tolower, since passing a negative char
        // is undefined.
        auto lower = [](std::string& s) {
            std::transform(s.begin(), s.end(), s.begin(),
                           [](unsigned char c) { return std::tolower(c); });
        };
        lower(text);
        lower(needle);
        int count = 0;
        // The search resumes after the whole match, so overlapping matches count once. For
        // example, "aaa" holds "aa" one time.
        for (auto at = text.find(needle); at != std::string::npos;
             at = text.find(needle, at + needle.size())) {
            ++count;
        }
        return count;
    }

    // Reads the raw source file from the server's root, so the page's DOM can be compared with
    // what was on disk.
    static std::string fileText(const std::string& path) {
        std::ifstream file(test::PythonDocsServer::root() / path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // This member is destroyed after TearDown, so the server outlives the window and the page
    // host.
    std::unique_ptr<test::PythonDocsServer> docs;
};

// Titles are checked by prefix only, because the version number follows "Python 3".
TEST_F(PythonDocsWebTest, LongPagesLoadWholeAndNameTheirTabs) {
    const struct {
        const char* path;
        const char* titleStart;
    } cases[] = {
        // 750 kB of text with hundreds of sections.
        {"library/os.html", "os — Miscellaneous operating system interfaces — Python 3"},
        {"library/functions.html", "Built-in Functions — Python 3"},
        {"tutorial/index.html", "The Python Tutorial — Python 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        openDoc(c.path);
        EXPECT_EQ(state.tab().url, docs->url(c.path));
        const std::string title = value("document.title").get<std::string>();
        EXPECT_TRUE(title.starts_with(c.titleStart)) << title;
        // The tab's title follows document.title asynchronously, so it is polled.
        EXPECT_TRUE(test::iterateUntil([&] { return state.tab().title == title; }, 30s))
            << state.tab().title;
        EXPECT_EQ(state.address.text(), docs->url(c.path));
        // Every section of the file reached the page, the last ones too.
        EXPECT_EQ(value("document.querySelectorAll('section').length").get<int>(),
                  occurrences(fileText(c.path), "<section"));
    }
}

// The count that WebKit reports through found-text must equal the case-insensitive count in the
// rendered text. This shows the tool's search ignores case, as the "FILE" case needs.
TEST_F(PythonDocsWebTest, FindMarksEveryMatchOfAWordOnALongPage) {
    const struct {
        const char* path;
        const char* word;
    } cases[] = {
        {"library/os.html", "descriptor"},
        {"library/os.html", "FILE"},
        {"library/functions.html", "iterable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.word);
        openDoc(c.path);
        WebKitFindController* finder =
            webkit_web_view_get_find_controller(pageHost().currentView()->engine());
        std::optional<guint> found;
        // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK.
        // `found` comes back as the user data.
        SignalConnection counting(
            G_OBJECT(finder), "found-text",
            G_CALLBACK(+[](WebKitFindController*, guint count, gpointer found) {
                *static_cast<std::optional<guint>*>(found) = count;
            }),
            &found);
        // The scripted dialog supplies the word when findInPage asks for it.
        dialogs.answer = DialogAnswer{.text = c.word};
        runTask(findInPage(state, dialogs));
        ASSERT_TRUE(test::iterateUntil([&] { return found.has_value(); }, 30s));

        const int inText = occurrences(value("document.body.innerText").get<std::string>(), c.word);
        EXPECT_GT(inText, 50) << "a word the page uses often";
        EXPECT_EQ(*found, static_cast<guint>(inText));
        const std::string selected = value("window.getSelection().toString()").get<std::string>();
        // The selection holds exactly one match, the current one.
        EXPECT_EQ(occurrences(selected, c.word), 1) << selected;
    }
}

}  // namespace
}  // namespace quillfern
