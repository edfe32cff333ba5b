/*
 * Tests Downloads end to end against loopback servers. DownloadsTest builds a BrowserHomeState
 * with in-memory stores, a documents folder inside a temporary profile, scripted dialogs, recorded
 * notices and a method channel whose host end each test scripts through hostAnswers. Tests run
 * download() and chooseDownloadDestination() to completion and check the saved files against
 * DownloadSite::body, the recorded download list, the notices shown and the site's request count.
 * StallingSite holds a download open mid-write, and FailingDocuments stands for a folder that
 * cannot be found. DownloadFile, DownloadResponse and PartFileRecord are also driven directly to
 * check the part-file-then-rename order.
 */
#include "content/downloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "content/download_file.h"
#include "content/download_response.h"
#include "cut_body_site.h"
#include "download_site.h"
#include "platform/part_file_record.h"
#include "platform/xdg_documents.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/recording_notices.h"
#include "support/run_task.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

namespace fs = std::filesystem;

// Every call to folder() throws; the last test uses this to check that no request is made and no
// notice is shown.
struct FailingDocuments : Documents {
    Task<fs::path> folder() override { throw std::runtime_error("no documents folder"); }
};

// Reads the whole file in binary mode, so bytes come back exactly as they were saved.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Compares without printing the bodies, which are large.
::testing::AssertionResult holdsBodyOf(const fs::path& file, const std::string& path) {
    // On a mismatch only the sizes and the first 40 saved bytes are reported, not two 200 KB
    // bodies.
    auto saved = readFile(file);
    auto expected = test::DownloadSite::body(path);
    if (saved == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << file << " holds " << saved.size() << " bytes starting " << saved.substr(0, 40)
           << ", not the " << expected.size() << " bytes of " << path;
}

// A loopback server whose one answer announces 4 MiB, sends 16 KiB and then holds the connection
// open: a download that is still being written whenever the test looks.
class StallingSite {
  public:
    // The listener is bound to loopback port 0; `bound` receives the address actually chosen, and
    // adopting it releases it with this scope.
    StallingSite() : _service(GObjectPtr<GSocketService>::adopt(g_socket_service_new())) {
        auto address =
            GObjectPtr<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
        auto socketAddress =
            GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new(address.get(), 0));
        GSocketAddress* bound = nullptr;
        g_socket_listener_add_address(G_SOCKET_LISTENER(_service.get()), socketAddress.get(),
                                      G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound,
                                      nullptr);
        auto owned = GObjectPtr<GSocketAddress>::adopt(bound);
        _port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(owned.get()));
        // `_held` is passed by address; copying and assignment are deleted, so that address stays
        // valid for the service's life.
        g_signal_connect(_service.get(), "incoming", G_CALLBACK(&StallingSite::onIncoming), &_held);
        g_socket_service_start(_service.get());
    }
    StallingSite(const StallingSite&) = delete;
    StallingSite& operator=(const StallingSite&) = delete;
    // Stopping the service ends new connections; the held ones close when `_held` releases them.
    ~StallingSite() { g_socket_service_stop(_service.get()); }

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
    }

  private:
    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                               gpointer held) {
        // The headers promise 4,194,304 bytes but only 16 KiB follow, so the client keeps waiting
        // for the rest.
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: 4194304\r\n\r\n" +
            std::string(16 * 1024, 's');
        g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)),
                                  answer.data(), answer.size(), nullptr, nullptr, nullptr);
        // Keeping a reference stops the connection from closing when the handler returns.
        static_cast<std::vector<GObjectPtr<GSocketConnection>>*>(held)->push_back(
            GObjectPtr<GSocketConnection>::retain(connection));
        // TRUE tells GSocketService the connection was handled.
        return TRUE;
    }

    GObjectPtr<GSocketService> _service;
    std::vector<GObjectPtr<GSocketConnection>> _held;
    int _port = 0;
};

// The window state, a documents folder of its own and the loopback site; the host end of the
// hand-off channel is whatever each test makes it.
class DownloadsTest : public ::testing::Test {
  protected:
    // As at start-up: the (empty) store is taken over before anything is stored.
    void SetUp() override { test::runTask(state.restore()); }

    // Both helpers run the coroutine to completion on the main loop before returning.
    void download(const std::string& address) { test::runTask(downloads.download(address)); }
    void choose(const std::string& address) {
        test::runTask(downloads.chooseDownloadDestination(address));
    }

    // The names in the documents folder.
    std::set<std::string> savedNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(documentsDir())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    // The folder lies inside the temporary profile, and the private-tab test checks that it does
    // not exist until something is saved.
    fs::path documentsDir() const { return _profile.path() / "Documents"; }
    std::vector<std::string> downloadNames() const {
        std::vector<std::string> names;
        for (const auto& entry : state.downloads) {
            names.push_back(entry.value("name"));
        }
        return names;
    }

    // Lets the host end answer "available" with `available`, and take "send" calls.
    void hostAnswers(nlohmann::json available, bool sendFails = false) {
        // "available" answers with the given value; any other method is recorded in `sent` first,
        // then either fails with MethodCallError or returns true.
        host.setMethodCallHandler(
            [this, available, sendFails](MethodCall call) -> Task<nlohmann::json> {
                if (call.method == "available") {
                    co_return available;
                }
                sent.push_back(call.arguments);
                if (sendFails) {
                    throw MethodCallError("failed", "no place to save");
                }
                co_return true;
            });
    }

    // Members are built in declaration order: the profile comes first because documentsDir() needs
    // it, and downloads comes last because it refers to the objects above.
    test::TempDir _profile;
    test::DownloadSite site;
    test::MemoryPreferenceStore _preferences;
    test::MemorySecureStore _secureStore;
    test::ManualClock _clock;
    test::CountingRandomSource _random;
    BrowserHomeState state{HomeServices{.preferences = _preferences,
                                        .secureStore = _secureStore,
                                        .clock = _clock,
                                        .random = _random}};
    XdgDocuments documents{documentsDir()};
    test::ScriptedDialogs dialogs;
    test::RecordingNotices notices;
    MethodMessenger messenger;
    // The host end of the channel the hand-off uses, named by DownloadHandoff::kChannelName; each
    // test gives it a handler or leaves it without one.
    MethodChannel host{messenger, DownloadHandoff::kChannelName, ChannelSide::host};
    std::vector<nlohmann::json> sent;
    // The hand-off is built on the same messenger as `host`, so its calls reach the host handler.
    DownloadHandoff handoff{messenger};
    Downloads downloads{state,   documents, dialogs,
                        notices, handoff,   PartFileRecord(_profile.path() / "profile")};
};

// Each case maps a request path to the name the file must be saved under, including the fallback
// name "download".
TEST_F(DownloadsTest, SavesUnderTheNameRulesAndRecordsTheDownload) {
    struct Case {
        std::string path;
        std::string name;
    } cases[] = {
        {"/files/report.pdf", "report.pdf"},  {"/files/dir/", "download"},
        {"/files/...", "download"},           {"/files/a%20b.pdf", "a_b.pdf"},
        {"/files/.hidden.txt", "hidden.txt"}, {"/files/%F0%9F%98%80%E6%BC%A2.txt", "___.txt"},
        {"/partial/part.bin", "part.bin"},
    };
    for (const auto& c : cases) {
        download(site.url(c.path));
        auto saved = documentsDir() / c.name;
        EXPECT_TRUE(holdsBodyOf(saved, c.path));
        ASSERT_FALSE(state.downloads.empty());
        // The newest download is at the front of the list.
        EXPECT_EQ(state.downloads.front(),
                  (Entry{{"name", c.name}, {"path", saved.string()}, {"url", site.url(c.path)}}));
        EXPECT_EQ(notices.shown.back(), "ui_complete: " + c.name);
        EXPECT_EQ(savedNames(), std::set<std::string>{c.name});
        // Removing the file keeps the next case with the same name from getting a numbered name.
        fs::remove(saved);
    }
    // The list was stored after the last download.
    EXPECT_TRUE(test::iterateUntil([&] { return _preferences.contains("downloads"); }));
}

// Servers compress text exports on the way; the file is what they compressed.
TEST_F(DownloadsTest, ACompressedBodySavesDecoded) {
    // The saved file must equal body(path), the text before compression.
    for (const char* path : {"/gzip/export.csv", "/deflate/export.json"}) {
        download(site.url(path));
        std::string name = fs::path(path).filename().string();
        EXPECT_TRUE(holdsBodyOf(documentsDir() / name, path));
        ASSERT_FALSE(state.downloads.empty()) << path;
        EXPECT_EQ(state.downloads.front().value("name"), name);
        EXPECT_EQ(notices.shown.back(), "ui_complete: " + name);
    }
    EXPECT_EQ(savedNames(), (std::set<std::string>{"export.csv", "export.json"}));
}

// Up to the file system's 255 bytes a name is legal and saves under itself; the part file
// beside it and a numbered name for the second download are cut to fit.
TEST_F(DownloadsTest, NamesUpToTheLongestLegalOneSave) {
    // For 255 bytes the second name would be "1-" plus 251 n's plus ".csv", 257 bytes, so the run
    // of n's is cut to 249; for 240 and 250 it stays whole.
    for (std::size_t bytes : {240u, 250u, 255u}) {
        SCOPED_TRACE(bytes);
        std::string name = std::string(bytes - 4, 'n') + ".csv";
        download(site.url("/files/" + name));
        download(site.url("/files/" + name));
        std::string second =
            "1-" + std::string(std::min<std::size_t>(bytes - 4, 249), 'n') + ".csv";
        EXPECT_EQ(savedNames(), (std::set<std::string>{name, second}));
        EXPECT_TRUE(holdsBodyOf(documentsDir() / name, "/files/" + name));
        EXPECT_TRUE(holdsBodyOf(documentsDir() / second, "/files/" + name));
        // The numbered download is the newer one, so it heads the list.
        EXPECT_EQ(downloadNames().front(), second);
        fs::remove(documentsDir() / name);
        fs::remove(documentsDir() / second);
    }
}

TEST_F(DownloadsTest, TheSameAddressThreeTimesGivesNumberedNamesNewestFirst) {
    for (int i = 0; i < 3; ++i) {
        download(site.url("/files/report.pdf"));
    }
    // Numbers start at 1 for the second copy; the list holds the newest first.
    EXPECT_EQ(savedNames(), (std::set<std::string>{"report.pdf", "1-report.pdf", "2-report.pdf"}));
    EXPECT_EQ(downloadNames(),
              (std::vector<std::string>{"2-report.pdf", "1-report.pdf", "report.pdf"}));
}

TEST_F(DownloadsTest, DownloadsRunningAtOnceNeverShareAFile) {
    int finished = 0;
    for (int i = 0; i < 3; ++i) {
        // The wrapper coroutine counts finished downloads; `finished` outlives them because the
        // loop is run until all three are done.
        test::startDetached([](Task<void> one, int& done) -> Task<void> {
            co_await std::move(one);
            ++done;
        }(downloads.download(site.url("/files/same.bin")), finished));
    }
    // The three start together, so this checks that each reserved a different name even while they
    // overlap.
    ASSERT_TRUE(test::iterateUntil([&] { return finished == 3; }));
    EXPECT_EQ(savedNames(), (std::set<std::string>{"same.bin", "1-same.bin", "2-same.bin"}));
    for (const auto& name : savedNames()) {
        EXPECT_TRUE(holdsBodyOf(documentsDir() / name, "/files/same.bin"));
    }
    EXPECT_EQ(state.downloads.size(), 3u);
}

// Whatever moment the browser is killed at, a file under a download's name is a whole one.
TEST_F(DownloadsTest, AFileTakesItsNameOnlyOnceItIsWhole) {
    // A file named taken.bin exists before the loop, so reserving that name must move to another
    // one.
    const fs::path folder = documentsDir();
    fs::create_directories(folder);
    std::ofstream(folder / "taken.bin") << "already here";
    for (bool replacing : {false, true}) {
        auto response =
            test::runTask(DownloadResponse::open(site.url("/files/taken.bin"), nullptr));
        auto file = test::runTask(replacing ? DownloadFile::replace(folder / "taken.bin", nullptr)
                                            : DownloadFile::reserve(folder, "taken.bin", nullptr));
        std::set<std::string> namesWhileWriting;
        // The progress callback lists the folder during writing, recording every name seen while
        // the body is incomplete.
        test::runTask(file.fill(response, nullptr, [&](std::int64_t) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                namesWhileWriting.insert(entry.path().filename().string());
            }
        }));
        // During writing only the part file is new in the folder; the final name appears only
        // after the last byte.
        std::set<std::string> expected{"taken.bin", ".taken.bin.part"};
        if (replacing) {
            expected.insert("1-taken.bin");  // from the round before
        }
        EXPECT_EQ(namesWhileWriting, expected) << "replacing " << replacing;
        EXPECT_EQ(file.path(), folder / (replacing ? "taken.bin" : "1-taken.bin"));
        EXPECT_TRUE(holdsBodyOf(file.path(), "/files/taken.bin"));
        // Once the fill is complete, the part file is gone.
        EXPECT_FALSE(fs::exists(file.partPath()));
    }
}

// The browser told to end (SIGTERM, a logout) closes its window and with it the downloads, and
// the main loop ends before a cancelled download could delete its part file: the note of it
// lets the application remove it. A window closed while the loop runs on deletes it itself.
TEST_F(DownloadsTest, ADownloadCutShortByTheEndLeavesNoPartFile) {
    StallingSite stalling;
    const fs::path profile = _profile.path() / "profile";
    const fs::path notes = profile / "partial-downloads";
    for (bool loopRunsOn : {false, true}) {
        SCOPED_TRACE(loopRunsOn ? "the loop runs on" : "the loop ends");
        const std::string name = loopRunsOn ? "on.bin" : "ended.bin";
        const fs::path part = documentsDir() / ("." + name + ".part");
        // Each round has its own Downloads so that it can be destroyed mid-download; its notes go
        // under the profile directory.
        auto running = std::make_unique<Downloads>(state, documents, dialogs, notices, handoff,
                                                   PartFileRecord(profile));
        test::startDetached(running->download(stalling.url("/" + name)));
        // Waits until the part file exists and a note about it has been written.
        ASSERT_TRUE(test::iterateUntil([&] {
            return fs::exists(part) && fs::exists(notes) && !fs::is_empty(notes);
        })) << "part "
            << fs::exists(part) << ", notes " << fs::exists(notes);
        running.reset();
        if (loopRunsOn) {
            EXPECT_TRUE(
                test::iterateUntil([&] { return !fs::exists(part) && fs::is_empty(notes); }));
        } else {
            // Without running the loop the part file stays, and removeLeftovers() finds and
            // deletes exactly one.
            EXPECT_EQ(PartFileRecord(profile).removeLeftovers(), 1);
            EXPECT_FALSE(fs::exists(part));
            EXPECT_TRUE(fs::is_empty(notes));
        }
        EXPECT_TRUE(savedNames().empty());
    }
}

// Each failing address must show only "ui_failed" and leave nothing in the folder.
TEST_F(DownloadsTest, FailuresLeaveNoFileAndSayFailed) {
    test::CutBodySite cutSite;
    // A dropped connection, and a body that ends early on a connection closed in good order.
    for (const auto& address :
         {site.url("/missing/gone.pdf"), site.url("/drop/cut.bin"), site.url("/redirect/6/far.bin"),
          cutSite.url("/cut/cut.bin"), cutSite.url("/cut-gzip/cut.csv"),
          cutSite.url("/cut-deflate/cut.json")}) {
        // Clearing the notices lets each address be judged on its own.
        notices.shown.clear();
        download(address);
        EXPECT_EQ(notices.shown, std::vector<std::string>{"ui_failed"}) << address;
        EXPECT_TRUE(savedNames().empty()) << address;
    }
    // A whole body from the same cut-body server saves in full, so failures above come from the
    // cut bodies and not from that server.
    download(cutSite.url("/files/whole.bin"));
    EXPECT_EQ(fs::file_size(documentsDir() / "whole.bin"), test::CutBodySite::kSent);
    fs::remove(documentsDir() / "whole.bin");
    state.downloads.clear();

    // Nothing listens on port 1 here, so the connection is refused and no download is recorded.
    download("http://127.0.0.1:1/refused.bin");
    EXPECT_EQ(notices.shown.back(), "ui_failed");
    EXPECT_TRUE(savedNames().empty());
    EXPECT_TRUE(state.downloads.empty());
}

TEST_F(DownloadsTest, FollowsFiveRedirects) {
    download(site.url("/redirect/5/near.bin"));
    EXPECT_TRUE(holdsBodyOf(documentsDir() / "near.bin", "/files/near.bin"));
    EXPECT_EQ(downloadNames(), std::vector<std::string>{"near.bin"});
}

TEST_F(DownloadsTest, AddressesThatAreNotHttpDoNothing) {
    hostAnswers(true);
    for (const char* address : {"data:text/plain,hello", "blob:http://127.0.0.1/1", "not a url"}) {
        // An address that is not http or https makes no request, shows no notice and hands nothing
        // over.
        download(address);
        // With the host available the dialog still opens; handing over does nothing either.
        dialogs.answers = {DialogAnswer{.button = DialogButton::filled}};
        choose(address);
    }
    // With a willing host the dialog still opens for each of the three addresses.
    EXPECT_EQ(dialogs.asked.size(), 3u);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(notices.shown.empty());
    EXPECT_EQ(site.requestCount(), 0);
}

TEST_F(DownloadsTest, TraversalInTheAddressStaysInTheDocumentsFolder) {
    // (An encoded "../" is among the name rules' cases: the loopback server itself refuses it.)
    for (const char* path :
         {"/files/%2Ftmp%2Fescaped.txt", "/files/..%5C..%5Cescaped.txt", "/files/%2E%2E"}) {
        // Encoded slashes, backslashes and a bare ".." must not reach outside the documents
        // folder.
        download(site.url(path));
    }
    EXPECT_EQ(savedNames(),
              (std::set<std::string>{"_tmp_escaped.txt", "_.._escaped.txt", "download"}));
    EXPECT_FALSE(fs::exists(_profile.path() / "escaped.txt"));
}

TEST_F(DownloadsTest, APrivateTabRefusesWithoutUsingChannelOrNetwork) {
    hostAnswers(true);
    // Opening a private tab makes downloads refuse before any dialog, request or folder is made.
    state.newTab(true);
    choose(site.url("/files/secret.pdf"));
    download(site.url("/files/secret.pdf"));
    // Both paths refuse with the same notice.
    EXPECT_EQ(notices.shown, (std::vector<std::string>{"ui_download_blocked_in_private_tab",
                                                       "ui_download_blocked_in_private_tab"}));
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(site.requestCount(), 0);
    EXPECT_FALSE(fs::exists(documentsDir()));
}

TEST_F(DownloadsTest, WithoutAWillingHostTheBrowserDownloadsWithoutAsking) {
    // No handler at all, an answer other than true, and a failing answer.
    std::function<void()> hosts[] = {
        [] {},
        [&] { hostAnswers(false); },
        [&] { hostAnswers("yes"); },
        [&] {
            host.setMethodCallHandler([](MethodCall) -> Task<nlohmann::json> {
                throw MethodCallError("broken", "host failed");
            });
        },
    };
    for (auto& setUpHost : hosts) {
        setUpHost();
        choose(site.url("/files/direct.txt"));
    }
    EXPECT_TRUE(dialogs.asked.empty());
    // Each of the four choose() calls downloaded directly, so exactly one entry per setup is
    // recorded.
    EXPECT_EQ(state.downloads.size(), std::size(hosts));
}

TEST_F(DownloadsTest, AWillingHostLetsTheUserChoose) {
    hostAnswers(true);
    // Answers in order: dismissed, browser button, then download button twice.
    dialogs.answers = {std::nullopt, DialogAnswer{.button = DialogButton::plain},
                       DialogAnswer{.button = DialogButton::filled},
                       DialogAnswer{.button = DialogButton::filled}};
    // Dismissed: nothing at all.
    choose(site.url("/files/a%20b.pdf"));
    EXPECT_TRUE(notices.shown.empty());
    EXPECT_EQ(site.requestCount(), 0);
    // In the browser.
    choose(site.url("/files/a%20b.pdf"));
    EXPECT_EQ(downloadNames(), std::vector<std::string>{"a_b.pdf"});
    // Handed over, with the display name; not recorded.
    choose(site.url("/files/a%20b.pdf"));
    // A path with no file name is handed over with the display name "download".
    choose(site.url("/files/"));
    // The display name keeps the decoded space ("a b.pdf"), while the saved name had "_".
    EXPECT_EQ(sent, (std::vector<nlohmann::json>{
                        {{"source", site.url("/files/a%20b.pdf")}, {"displayName", "a b.pdf"}},
                        {{"source", site.url("/files/")}, {"displayName", "download"}}}));
    EXPECT_EQ(state.downloads.size(), 1u);
    // Only the download kept in the browser reached the server.
    EXPECT_EQ(site.requestCount(), 1);

    ASSERT_EQ(dialogs.asked.size(), 4u);
    const auto& request = dialogs.asked.front();
    EXPECT_EQ(request.title, "ui_downloads");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.plainButton, "QUILLFERN Browser");
    EXPECT_EQ(request.filledButton, "QUILLFERN Download");
}

TEST_F(DownloadsTest, AFailedHandOffSaysFailedAndDoesNotFallBack) {
    hostAnswers(true, true);
    dialogs.answers = {DialogAnswer{.button = DialogButton::filled}};
    // The "send" call fails and the download is not retried in the browser.
    choose(site.url("/files/report.pdf"));
    EXPECT_EQ(notices.shown, std::vector<std::string>{"ui_failed"});
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(site.requestCount(), 0);
}

// No fixture: a Downloads built on FailingDocuments must stop before fetching anything or showing
// a notice.
TEST(DownloadsWithoutDocuments, FetchNothingAndSayNothing) {
    test::DownloadSite site;
    test::MemoryPreferenceStore preferences;
    test::MemorySecureStore secureStore;
    test::ManualClock clock;
    test::CountingRandomSource random;
    BrowserHomeState state{HomeServices{preferences, secureStore, clock, random}};
    FailingDocuments documents;
    test::ScriptedDialogs dialogs;
    test::RecordingNotices notices;
    MethodMessenger messenger;
    DownloadHandoff handoff{messenger};
    test::TempDir profile;
    Downloads downloads{state,   documents, dialogs,
                        notices, handoff,   PartFileRecord(profile.path())};
    test::runTask(downloads.download(site.url("/files/report.pdf")));
    EXPECT_TRUE(notices.shown.empty());
    EXPECT_EQ(site.requestCount(), 0);
}

}  // namespace
}  // namespace quillfern
