/*
 * Drives the profile page inside a real window: each test builds the home state against the
 * account test service and the session keyring, opens the page the way the main menu does, then
 * works its controls and runs the GTK main loop until the page has redrawn. findIn walks the
 * widget tree to find the page or its device sheet. controls() returns the widgets of the page
 * shown now, and some of them change between steps (the credential fields vanish at the code
 * step), so tests read them again after every wait. Texts pass through a translator that prefixes
 * each key with "T:", so tests compare keys rather than wording.
 */
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "accessible_tree.h"
#include "async/spawn.h"
#include "core/browser_home_state.h"
#include "platform/libsecret_secure_store.h"
#include "platform/system_random_source.h"
#include "profile/browser_profile_page.h"
#include "profile/device_list.h"
#include "profile/masked_password_entry.h"
#include "profile/show_profile_page.h"
#include "profile_test_users.h"
#include "refusable_secure_store.h"
#include "support/account_test_service.h"
#include "support/gtk_test_init.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "ui/browser_home.h"
#include "ui/material_icon.h"

namespace quillfern {
namespace {

using test::runTask;
using test::ScriptedResponse;

// The browser window on the test display, its account client on the account test service and
// the session in the real keyring; the profile page is opened as the main menu opens it.
class ProfilePageTest : public ::testing::Test {
  protected:
    // GTK is initialised once for the whole suite, before any fixture builds widgets.
    static void SetUpTestSuite() { test::initGtkOnce(); }

    void SetUp() override {
        // The keyring store talks to the Secret Service over the session bus, so without a bus
        // address the test is skipped rather than failed.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "needs a D-Bus session with an unlocked keyring";
        }
        // The service needs its test users before the state is built, so that sign-ins in the
        // tests find them.
        test::addProfileTestUsers(service);
        // The state gets the refusable wrapper around the keyring, not the keyring itself, so a
        // test can make session writes fail by setting secrets.refuseWrites.
        state = std::make_unique<BrowserHomeState>(
            HomeServices{.preferences = preferences,
                         .secureStore = secrets,
                         .clock = clock,
                         .random = random,
                         .accountOptions = {service.origin(), test::AccountTestService::caFile()}});
        // The translator returns "T:" plus the key. The language "en" is what puts /en/ into the
        // registration URL checked later.
        state->setEnvironment(HomeEnvironment{
            .t = [](std::string_view key) { return "T:" + std::string(key); }, .language = "en"});
        state->start({});
        // Any session left in the keyring by an earlier run is cleared, so every test starts
        // signed out.
        runTask(state->account.clearLocal());
        window = std::make_unique<Gtk::Window>();
        // BrowserHome is given the webView label as the page's web content only while the tab has
        // a URL; with an empty URL it gets null.
        home = Gtk::make_managed<BrowserHome>(*state, [this]() -> GtkWidget* {
            return state->tab().url.empty() ? nullptr : GTK_WIDGET(webView.gobj());
        });
        window->set_child(*home);
        window->set_default_size(800, 900);
        window->present();
        // Waiting for the home to be mapped means later checks of size and visibility see a
        // laid-out window.
        ASSERT_TRUE(settle([&] { return home->get_mapped(); }));
    }

    void TearDown() override {
        // A skipped SetUp built no state or window, so there is nothing to tear down.
        if (IsSkipped()) {
            return;
        }
        // The window goes first, and with it the managed home and its pages. Only then is the
        // session cleared, so the next test does not inherit it.
        window.reset();
        runTask(state->account.clearLocal());
    }

    // Runs the main loop until `done` returns true or the timeout passes, and returns whether it
    // held. Redraws and the service's answers only progress while the loop runs.
    template <typename Done>
    bool settle(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return test::iterateUntil(done, timeout);
    }

    // The profile page on top of the window, or null.
    BrowserProfilePage* shownPage() {
        return dynamic_cast<BrowserProfilePage*>(findIn<BrowserProfilePage>(*home));
    }

    template <typename W>
    static W* findIn(Gtk::Widget& root) {
        // The walk is depth-first: the root itself, then each child's subtree in order. The first
        // match wins, and the result is null when nothing matches.
        if (auto* typed = dynamic_cast<W*>(&root)) {
            return typed;
        }
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* found = findIn<W>(*child)) {
                return found;
            }
        }
        return nullptr;
    }

    BrowserProfilePage& openPage() {
        // The page is shown through the same coroutine the menu uses, started under a label. The
        // wait after it lets that task reach a mapped page before the reference is taken.
        spawn(showProfilePage(*home), "profile page");
        EXPECT_TRUE(settle([&] { return shownPage() != nullptr && shownPage()->get_mapped(); }));
        return *shownPage();
    }

    // Reads the controls of the page shown at the moment of the call, so a page must be on top
    // when it is called.
    const BrowserProfilePage::Controls& controls() { return shownPage()->controls(); }

    // Waits for the page's redraw after an operation: until `done` holds for its controls.
    template <typename Done>
    void expectRedrawn(Done done) {
        // The null check comes first, so a page that closes during the wait fails the condition
        // instead of being dereferenced.
        EXPECT_TRUE(settle([&] { return shownPage() != nullptr && done(controls()); }));
    }

    void typeInto(ProfileTextField* field, const std::string& text) {
        ASSERT_NE(field, nullptr);
        // Sets the editable's text as if it had been typed. For the password field the page
        // receives the text while the widget shows dots.
        field->editable().set_text(text);
    }

    void signInAs(const std::string& user) {
        typeInto(controls().username, user);
        typeInto(controls().password, "secret");
        // Activating the button starts the sign-in the same way a click would.
        controls().login->activate();
    }

    test::AccountTestService service;
    test::TempDir profileDir;
    LibsecretSecureStore keyring{ProfilePaths::inDirectory(profileDir.path())};
    test::RefusableSecureStore secrets{keyring};
    test::MemoryPreferenceStore preferences;
    test::ManualClock clock;
    SystemRandomSource random;
    std::unique_ptr<BrowserHomeState> state;
    std::unique_ptr<Gtk::Window> window;
    BrowserHome* home = nullptr;
    Gtk::Label webView{"web page"};
};

TEST_F(ProfilePageTest, SignedOutViewShowsTheCredentialStep) {
    openPage();
    const auto& c = controls();
    ASSERT_NE(c.identity, nullptr);
    EXPECT_EQ(c.identity->get_text().raw(), "T:ui_core_without_account");
    ASSERT_NE(c.service, nullptr);
    // The service line shows which service the credentials go to.
    EXPECT_EQ(c.service->get_text().raw(), "T:ui_account_service: " + service.origin())
        << "which service the credentials go to, before they are typed";
    ASSERT_NE(c.username, nullptr);
    ASSERT_NE(c.password, nullptr);
    EXPECT_EQ(c.username->label().get_text().raw(), "T:ui_account_name");
    EXPECT_EQ(c.password->label().get_text().raw(), "T:ui_password");
    // The code field and the signed-in rows belong to other steps, so they are null here. The
    // error label exists only after an operation has failed.
    EXPECT_EQ(c.code, nullptr);
    EXPECT_EQ(c.syncNowRow, nullptr);
    EXPECT_EQ(c.signOutRow, nullptr);
    EXPECT_EQ(c.error, nullptr);
    EXPECT_EQ(c.login->get_label().raw(), "T:ui_account_login");
    ASSERT_NE(c.password->password(), nullptr);
    EXPECT_FALSE(c.password->password()->revealed());
    // The window is 800 wide; the page's column is not.
    ASSERT_TRUE(settle([&] { return c.login->get_width() > 0; }));
    // The window is 800 wide, but the login button stays at most kMaximumWidth and more than half
    // of it.
    EXPECT_LE(c.login->get_width(), BrowserProfilePage::kMaximumWidth);
    EXPECT_GT(c.login->get_width(), BrowserProfilePage::kMaximumWidth / 2);
}

// While hidden, the widget holds one dot per character and the page the password; revealed,
// the widget holds what it draws. Typing in either state edits the one password.
TEST_F(ProfilePageTest, EyeButtonRevealsThePasswordAndKeepsWhatWasTyped) {
    openPage();
    typeInto(controls().password, "hunter2");
    Gtk::Editable& hidden = controls().password->editable();
    // Deleting the first character and inserting "Ü" at offset 0 turns "hunter2" into "Üunter2".
    // The widget shows seven dots, one per character and not one per byte of the two-byte Ü.
    hidden.delete_text(0, 1);
    int position = 0;
    hidden.insert_text("Ü", -1, position);
    EXPECT_EQ(hidden.get_text().raw(), "•••••••");
    EXPECT_EQ(shownPage()->state().passwordController, "Üunter2");
    auto* eyeIcon = dynamic_cast<Gtk::Label*>(controls().revealPassword->get_child());
    // While the password is hidden the eye shows the outlined visibility glyph; once revealed it
    // shows the crossed-out one.
    EXPECT_EQ(eyeIcon->get_text().raw(), materialGlyph("visibility_outlined"));

    controls().revealPassword->set_active(true);
    expectRedrawn([](const auto& c) { return c.password->password()->revealed(); });
    EXPECT_EQ(controls().password->editable().get_text().raw(), "Üunter2");
    eyeIcon = dynamic_cast<Gtk::Label*>(controls().revealPassword->get_child());
    EXPECT_EQ(eyeIcon->get_text().raw(), materialGlyph("visibility_off_outlined"));
    // Offset 7 comes after the last of the seven characters, so "!" is appended and the password
    // becomes "Üunter2!".
    position = 7;
    controls().password->editable().insert_text("!", -1, position);

    controls().revealPassword->set_active(false);
    expectRedrawn([](const auto& c) { return !c.password->password()->revealed(); });
    // Hidden again, the widget shows eight dots, and the page still holds the whole password.
    EXPECT_EQ(controls().password->editable().get_text().raw(), "••••••••");
    EXPECT_EQ(shownPage()->state().passwordController, "Üunter2!");
}

// What a screen reader can read of the page: the password field is a password field, and no
// object's text holds the password.
TEST_F(ProfilePageTest, ThePasswordIsNotReadableThroughAccessibility) {
    openPage();
    typeInto(controls().username, "ada");
    typeInto(controls().password, "hunter2-secret");
    std::optional<std::vector<test::AccessibleNode>> nodes;
    // Reads this process's own accessibility tree and succeeds once a node has the password-text
    // role. nodes keeps the last reading for the checks after the wait.
    auto holdsPasswordField = [&] {
        nodes = test::readOwnAccessibleTree();
        return nodes && std::any_of(nodes->begin(), nodes->end(), [](const auto& node) {
                   return node.role == test::atspiPasswordTextRole;
               });
    };
    // The toolkit registers its objects on the accessibility bus in the background.
    ASSERT_TRUE(settle(holdsPasswordField, std::chrono::seconds(60)))
        << "no password field among " << (nodes ? nodes->size() : 0) << " accessible objects";
    bool userNameSeen = false;
    for (const auto& node : *nodes) {
        // No node may carry the password in its text, whatever its role.
        EXPECT_EQ(node.text.find("hunter2"), std::string::npos) << "role " << node.role;
        // Seeing the username proves that node texts were read at all, so an empty reading cannot
        // pass the check above.
        userNameSeen = userNameSeen || node.text == "ada";
    }
    EXPECT_TRUE(userNameSeen) << "the reading itself works";
}

TEST_F(ProfilePageTest, ReturnInAFieldDoesNothing) {
    openPage();
    typeInto(controls().username, "ada");
    typeInto(controls().password, "secret");
    // As the entry's text reports Return; `activate` on an entry would do nothing at all.
    g_signal_emit_by_name(controls().password->input().gobj(), "activate");
    // Emitting activate on either entry is what pressing Return does. Neither may start a sign-in.
    g_signal_emit_by_name(controls().username->input().gobj(), "activate");
    // A sign-in shows the page busy from the moment it starts, before its request goes out.
    EXPECT_FALSE(shownPage()->state().busy());
    EXPECT_EQ(service.requestCount("/api/account/login"), 0u);
}

TEST_F(ProfilePageTest, EmptyPasswordShowsTheCodeInTheErrorColour) {
    openPage();
    typeInto(controls().username, "ada");
    // Signing in with only a username fails before any request, with invalid_credentials.
    controls().login->activate();
    expectRedrawn([](const auto& c) { return c.error != nullptr; });
    EXPECT_EQ(controls().error->get_text().raw(), "invalid_credentials");
    EXPECT_TRUE(controls().error->has_css_class("profile-error"));
    // The username is kept, and the password, already empty, stays empty both in the page and in
    // the widget.
    EXPECT_EQ(controls().username->text(), "ada");
    EXPECT_EQ(controls().password->text(), "");
    EXPECT_EQ(controls().password->editable().get_text().raw(), "");
}

// The keyring's refusal keeps its code, in the error colour, with the words that name the
// keyring under it.
TEST_F(ProfilePageTest, AKeyringThatRefusesIsNamedUnderTheCode) {
    // Keyring writes fail, so the service can accept the sign-in while the session cannot be
    // stored.
    secrets.refuseWrites = true;
    openPage();
    signInAs("ada");
    expectRedrawn([](const auto& c) { return c.error != nullptr; });
    EXPECT_EQ(controls().error->get_text().raw(), "account_unavailable");
    ASSERT_NE(controls().errorCause, nullptr);
    // The cause is compared with the translator's own output for the key.
    EXPECT_EQ(controls().errorCause->get_text().raw(), state->t("ui_keyring_unavailable"));
    EXPECT_TRUE(controls().errorCause->has_css_class("profile-error"));
}

// A code too long for its line is broken between two of its characters without a hyphen that
// is not part of it: every glyph drawn is one of the code's characters.
TEST_F(ProfilePageTest, ALongErrorCodeIsDrawnUnchangedAcrossLines) {
    // The code is all letters and underscores with no spaces, so a narrow layout has to break it
    // inside the word.
    const std::string code = "abcdeghijklmnopqrstuvwxyz_abcdeghijklmnopqrstuvwxyz_abcdeghijklm";
    openPage();
    // The next login is answered with 400 and this code, which the page must show unchanged.
    service.scriptOnce("/api/account/login", ScriptedResponse::json(400, {{"error", code}}));
    signInAs("ada");
    expectRedrawn([](const auto& c) { return c.error != nullptr; });
    ASSERT_EQ(controls().error->get_text().raw(), code);

    // A copy of the layout is narrowed to 80 Pango units scaled to device units, so the check does
    // not depend on the window's width. More than two lines proves the code was broken.
    auto layout = controls().error->get_layout()->copy();
    layout->set_width(80 * PANGO_SCALE);
    ASSERT_GT(layout->get_line_count(), 2);
    int characters = 0;
    int glyphs = 0;
    PangoLayoutIter* runs = pango_layout_get_iter(layout->gobj());
    // Sums characters and glyphs over every run of every line. A hyphen added at a break would add
    // a glyph with no character.
    do {
        if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(runs)) {
            characters += run->item->num_chars;
            glyphs += run->glyphs->num_glyphs;
        }
    } while (pango_layout_iter_next_run(runs));
    pango_layout_iter_free(runs);
    // code.size() counts bytes, which here equals the number of characters because the code is
    // ASCII.
    EXPECT_EQ(characters, static_cast<int>(code.size()));
    EXPECT_EQ(glyphs, characters) << "a glyph was added at a line break";
}

TEST_F(ProfilePageTest, BusySignInDisablesOnlyLoginAndManagement) {
    openPage();
    // The hold keeps the 503 answer back until it is released, so the sign-in stays in flight
    // while the controls are checked.
    auto answer = std::make_shared<test::ResponseHold>();
    service.scriptOnce(
        "/api/account/login",
        ScriptedResponse{
            .status = 503, .body = R"({"ok":false,"error":"maintenance"})", .hold = answer});
    signInAs("ada");
    // Only the login button and management become insensitive. Registration, both fields and the
    // eye stay usable.
    expectRedrawn([](const auto& c) { return !c.login->get_sensitive(); });
    const auto& c = controls();
    EXPECT_FALSE(c.management->get_sensitive());
    // is_sensitive also takes ancestors into account, so these checks show that no enclosing
    // container was disabled either.
    EXPECT_TRUE(c.quickRegister->is_sensitive());
    EXPECT_TRUE(c.username->input().is_sensitive());
    EXPECT_TRUE(c.password->input().is_sensitive());
    EXPECT_TRUE(c.revealPassword->is_sensitive());

    // Quick registration still leaves for the registration page; the sign-in then ends on a
    // page that is gone.
    c.quickRegister->activate();
    EXPECT_TRUE(settle([&] { return shownPage() == nullptr; }));
    // Registration opens on the service's origin in the page's language, en here.
    EXPECT_EQ(state->tab().url, service.origin() + "/en/register/");
    // Waiting for the single login request makes sure the held sign-in is the one that the release
    // lets finish.
    EXPECT_TRUE(settle([&] { return service.requestCount("/api/account/login") == 1; }));
    answer->release();
    // Sign-ins run one after the other, so once a second one has ended the first has too.
    service.scriptOnce("/api/account/login",
                       ScriptedResponse::json(503, {{"ok", false}, {"error", "maintenance"}}));
    try {
        runTask(state->account.login("ada", "secret"));
    } catch (const std::exception&) {
        // Its failure is the expected one; only its end matters here.
    }
    // After the stale sign-in has ended, the home's own page is still on top, so a sign-in that
    // ends after its page has gone leaves the navigation alone.
    EXPECT_TRUE(home->ownPageOnTop());
}

TEST_F(ProfilePageTest, SecondFactorStepReplacesTheFieldsAndSurvivesReopening) {
    openPage();
    // This test user has a second factor, so the sign-in stops at the code step with the login
    // button enabled again.
    signInAs("grace");
    expectRedrawn([](const auto& c) { return c.code != nullptr && c.login->get_sensitive(); });
    // The code step takes the place of both credential fields.
    EXPECT_EQ(controls().username, nullptr);
    EXPECT_EQ(controls().password, nullptr);
    // The code entry asks the input method for numeric input.
    EXPECT_EQ(dynamic_cast<Gtk::Entry&>(controls().code->input()).get_input_purpose(),
              Gtk::InputPurpose::NUMBER);

    // Closing and reopening builds a new page, which must still open at the code step.
    home->pages().closeTop();
    ASSERT_TRUE(settle([&] { return shownPage() == nullptr; }));
    openPage();
    ASSERT_NE(controls().code, nullptr);
    // A 6-digit code typed into the reopened page completes the sign-in.
    typeInto(controls().code, "123456");
    controls().login->activate();
    expectRedrawn([](const auto& c) { return c.syncNowRow != nullptr; });
    // Signed in, the identity shows the name and a masked address on two lines.
    EXPECT_EQ(controls().identity->get_text().raw(), "grace\ng***@example.org");
    EXPECT_EQ(controls().service->get_text().raw(), "T:ui_account_service: " + service.origin());
    // Signing in resets sync, so both switches are off, nothing has synced and Sync now is
    // disabled.
    EXPECT_FALSE(controls().bookmarksSync->get_active());
    EXPECT_FALSE(controls().preferencesSync->get_active());
    EXPECT_EQ(controls().lastSync->get_text().raw(), "T:ui_not_enabled");
    EXPECT_FALSE(controls().syncNowRow->get_sensitive());
}

class SignedInProfilePageTest : public ProfilePageTest {
  protected:
    void SetUp() override {
        // Signs in through the account directly rather than the page, then opens the page, so each
        // test starts on the signed-in view.
        ProfilePageTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(runTask(state->account.login("ada", "secret")));
            openPage();
        }
    }
};

TEST_F(SignedInProfilePageTest, SyncNowShowsTheLocalTimeAndBusyDisablesEveryRow) {
    // The expected time text below is written in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    // Enabling a sync kind is what makes Sync now available.
    controls().bookmarksSync->set_active(true);
    expectRedrawn([](const auto& c) { return c.syncNowRow->get_sensitive(); });
    EXPECT_TRUE(state->sync->bookmarksEnabled());

    // The sync answer is held so that the busy page can be inspected while the cycle runs.
    auto answer = std::make_shared<test::ResponseHold>();
    service.scriptOnce(
        "/api/account/browser/sync",
        ScriptedResponse{
            .status = 200, .body = R"({"ok":true,"changes":[],"cursor":1})", .hold = answer});
    controls().syncNowRow->activate();
    // The devices row turning insensitive marks the busy redraw. After it, every other row and
    // both switches must be insensitive too.
    expectRedrawn([](const auto& c) { return !c.devicesRow->get_sensitive(); });
    const auto& c = controls();
    for (Gtk::Widget* row :
         {static_cast<Gtk::Widget*>(c.syncNowRow), static_cast<Gtk::Widget*>(c.managementRow),
          static_cast<Gtk::Widget*>(c.signOutRow)}) {
        EXPECT_FALSE(row->get_sensitive());
    }
    EXPECT_FALSE(c.bookmarksSync->is_sensitive());
    EXPECT_FALSE(c.preferencesSync->is_sensitive());

    answer->release();
    expectRedrawn([](const auto& c) { return c.devicesRow->get_sensitive(); });
    // The expected text is what localTimeText gives for 1'700'000'000'000 in UTC, as the state
    // test shows.
    EXPECT_EQ(controls().lastSync->get_text().raw(), "T:ui_last_sync: 2023-11-14 22:13:20.000");
    EXPECT_EQ(controls().error, nullptr);
}

TEST_F(SignedInProfilePageTest, RefusedSyncShowsTheServiceCode) {
    controls().preferencesSync->set_active(true);
    expectRedrawn([](const auto& c) { return c.syncNowRow->get_sensitive(); });
    // A 429 carrying an error code shows that code as the page error.
    service.scriptOnce("/api/account/browser/sync",
                       ScriptedResponse::json(429, {{"ok", false}, {"error", "rate_limited"}}));
    controls().syncNowRow->activate();
    expectRedrawn([](const auto& c) { return c.error != nullptr; });
    EXPECT_EQ(controls().error->get_text().raw(), "rate_limited");
}

TEST_F(SignedInProfilePageTest, DevicesOpenInASheetOverThePage) {
    // Scripted, so that the order the service sends is known.
    nlohmann::ordered_json devices =
        nlohmann::ordered_json::array({{{"platform", "windows"}, {"current", false}},
                                       {{"platform", "macos"}, {"current", true}},
                                       {{"platform", 7}, {"current", "true"}},
                                       {{"current", true}}});
    service.scriptOnce("/api/account/browser/devices",
                       ScriptedResponse::json(200, {{"ok", true}, {"devices", devices}}));
    controls().devicesRow->activate();
    // The device sheet is searched from the home, not within the page. The page must still be
    // shown under it.
    ASSERT_TRUE(settle([&] { return findIn<DeviceList>(*home) != nullptr; }));
    Gtk::ListBox& list = findIn<DeviceList>(*home)->list();
    std::vector<std::string> titles;
    std::vector<std::string> subtitles;
    for (auto* row = list.get_first_child(); row; row = row->get_next_sibling()) {
        // Each row's first child holds the title as its first label and the subtitle as its last.
        auto* texts = row->get_first_child();
        titles.push_back(static_cast<Gtk::Label*>(texts->get_first_child())->get_text());
        subtitles.push_back(static_cast<Gtk::Label*>(texts->get_last_child())->get_text());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"windows", "macos", "7", ""}));
    EXPECT_EQ(subtitles,
              (std::vector<std::string>{"", "T:ui_current_device", "", "T:ui_current_device"}));
    EXPECT_NE(shownPage(), nullptr);
}

TEST_F(SignedInProfilePageTest, ManagementOpensInTheCurrentTab) {
    controls().managementRow->activate();
    ASSERT_TRUE(settle([&] { return shownPage() == nullptr; }));
    // Signed in, management goes through a sign-on exchange URL on the service, opened in the
    // current tab.
    EXPECT_TRUE(
        state->tab().url.starts_with(service.origin() + "/api/account/web-sso/exchange?ticket="))
        << state->tab().url;
}

TEST_F(SignedInProfilePageTest, SignOutWithoutNetworkShowsTheSignedOutView) {
    // The logout request's connection is dropped, yet the page still returns to the signed-out
    // view with no error.
    service.scriptOnce("/api/account/logout", ScriptedResponse{.closeConnection = true});
    controls().signOutRow->activate();
    expectRedrawn([](const auto& c) { return c.login != nullptr; });
    EXPECT_EQ(controls().identity->get_text().raw(), "T:ui_core_without_account");
    EXPECT_EQ(controls().error, nullptr);
}

}  // namespace
}  // namespace quillfern
