/*
 * Tests LaunchOptions::take, which pulls the browser's own options out of argv. It removes them in
 * place, lowers argc and keeps the null terminator, and stops looking at a "--" separator. It also
 * tests applicationId, which derives a per-profile application id. The CommandLine helper builds a
 * writable argv from strings so take can rearrange it, then reads back what is left.
 */
#include "shell/launch_options.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

using namespace quillfern;

namespace {

// A mutable argv as main receives it, with the terminating null.
struct CommandLine {
    // Each pointer points into a string owned by texts, which is never resized afterwards, so the
    // pointers stay valid. A copy of a CommandLine would still point into the original's strings.
    explicit CommandLine(std::vector<std::string> arguments) : texts(std::move(arguments)) {
        for (auto& text : texts) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        // argc excludes the terminating null. take changes it through the reference as it removes
        // options.
        argc = static_cast<int>(texts.size());
    }
    // Only meaningful after take has run: it returns the first argc pointers as strings.
    std::vector<std::string> remaining() const {
        return {pointers.begin(), pointers.begin() + argc};
    }

    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int argc;
};

}  // namespace

// Both "--profile /p" and "--profile=/p" are taken, before or after an address. Everything after
// "--", including the separator itself, stays as it was.
TEST(LaunchOptions, TakesTheProfileOutAndLeavesTheAddresses) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> profile;
        std::vector<std::string> remaining;
    };
    const Case cases[] = {
        {{"quillfern"}, {}, {"quillfern"}},
        {{"quillfern", "https://a.test"}, {}, {"quillfern", "https://a.test"}},
        {{"quillfern", "--profile", "/p", "https://a.test"}, "/p", {"quillfern", "https://a.test"}},
        {{"quillfern", "https://a.test", "--profile=/p"}, "/p", {"quillfern", "https://a.test"}},
        {{"quillfern", "--", "--profile", "/p"}, {}, {"quillfern", "--", "--profile", "/p"}},
    };
    for (const auto& c : cases) {
        CommandLine line(c.arguments);
        const auto options = LaunchOptions::take(line.argc, line.pointers.data());
        EXPECT_EQ(options.profile, c.profile);
        EXPECT_EQ(line.remaining(), c.remaining);
        // take must move the null down to sit right after the last argument it keeps, as a real
        // argv would have it.
        EXPECT_EQ(line.pointers[line.argc], nullptr);
    }
}

// "-h" counts as help. "--version" together with "--profile=/p" leaves only the program name, so
// other options are still removed when version is asked for.
TEST(LaunchOptions, TakesHelpAndVersionOutButNotAfterTheSeparator) {
    struct Case {
        std::vector<std::string> arguments;
        bool help;
        bool version;
        std::vector<std::string> remaining;
    };
    const Case cases[] = {
        {{"quillfern", "https://a.test"}, false, false, {"quillfern", "https://a.test"}},
        {{"quillfern", "--help"}, true, false, {"quillfern"}},
        {{"quillfern", "https://a.test", "-h"}, true, false, {"quillfern", "https://a.test"}},
        {{"quillfern", "--version", "--profile=/p"}, false, true, {"quillfern"}},
        {{"quillfern", "--", "--help", "--version"},
         false,
         false,
         {"quillfern", "--", "--help", "--version"}},
    };
    for (const auto& c : cases) {
        CommandLine line(c.arguments);
        const auto options = LaunchOptions::take(line.argc, line.pointers.data());
        EXPECT_EQ(options.help, c.help) << c.arguments.back();
        EXPECT_EQ(options.version, c.version) << c.arguments.back();
        EXPECT_EQ(line.remaining(), c.remaining);
    }
}

// A missing value and an empty value after "=" are both refused with LaunchOptionError rather than
// giving an empty profile.
TEST(LaunchOptions, AProfileWithoutADirectoryIsRefused) {
    for (const auto& arguments : {std::vector<std::string>{"quillfern", "--profile"},
                                  std::vector<std::string>{"quillfern", "--profile="}}) {
        CommandLine line(arguments);
        EXPECT_THROW(LaunchOptions::take(line.argc, line.pointers.data()), LaunchOptionError);
    }
}

TEST(LaunchOptions, TakesTheAccountServiceOutInNormalForm) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> accountOrigin;
        std::vector<std::string> remaining;
    };
    const Case cases[] = {
        {{"quillfern", "https://a.test"}, {}, {"quillfern", "https://a.test"}},
        {{"quillfern", "--account-origin", "https://Sync.Home.Test:8443/", "https://a.test"},
         "https://sync.home.test:8443",
         {"quillfern", "https://a.test"}},
        {{"quillfern", "--profile=/p", "--account-origin=https://sync.home.test"},
         "https://sync.home.test",
         {"quillfern"}},
        // The build's own service again.
        {{"quillfern", "--account-origin", "default"}, "", {"quillfern"}},
        {{"quillfern", "--", "--account-origin", "http://x"},
         {},
         {"quillfern", "--", "--account-origin", "http://x"}},
    };
    for (const auto& c : cases) {
        CommandLine line(c.arguments);
        const auto options = LaunchOptions::take(line.argc, line.pointers.data());
        EXPECT_EQ(options.accountOrigin, c.accountOrigin);
        EXPECT_EQ(line.remaining(), c.remaining);
    }
}

// Every refusal message shares one prefix and must contain its own reason word. A bare "host:port"
// fails as not https because the part before the colon is read as a scheme.
TEST(LaunchOptions, AnAccountServiceThatIsNoHttpsOriginIsRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
    };
    const Case cases[] = {
        {{"quillfern", "--account-origin"}, "not a web address"},
        {{"quillfern", "--account-origin="}, "not a web address"},
        {{"quillfern", "--account-origin", "http://sync.home.test"}, "https"},
        {{"quillfern", "--account-origin=https://sync.home.test/api"}, "path"},
        // Read as an address of the scheme "sync.home.test".
        {{"quillfern", "--account-origin", "sync.home.test:8443"}, "https"},
    };
    for (const auto& c : cases) {
        CommandLine line(c.arguments);
        // A take that returns counts as a failure. Any other exception type escapes the catch and
        // fails the test through gtest.
        try {
            LaunchOptions::take(line.argc, line.pointers.data());
            ADD_FAILURE() << c.arguments.back() << " was taken";
        } catch (const LaunchOptionError& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with("--account-origin needs https://HOST")) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

// The folders are created first so the paths name real directories. A path written with ".." or a
// trailing slash must give the same id as the plain path, while a different folder gives a
// different id. Each id must pass GLib's own validity check.
TEST(LaunchOptions, EachProfileFolderHasAValidIdOfItsOwnHoweverItIsWritten) {
    test::TempDir root;
    std::filesystem::create_directories(root.path() / "one");
    std::filesystem::create_directories(root.path() / "two");
    const auto idOf = [](std::filesystem::path profile) {
        return LaunchOptions{std::move(profile)}.applicationId();
    };
    EXPECT_EQ(LaunchOptions{}.applicationId(), "net.quillfern.Browser");
    const auto one = idOf(root.path() / "one");
    EXPECT_TRUE(g_application_id_is_valid(one.c_str())) << one;
    EXPECT_TRUE(one.starts_with("net.quillfern.Browser."));
    EXPECT_NE(one, idOf(root.path() / "two"));
    EXPECT_EQ(one, idOf(root.path() / "two" / ".." / "one"));
    EXPECT_EQ(one, idOf((root.path() / "one").string() + "/"));
}
