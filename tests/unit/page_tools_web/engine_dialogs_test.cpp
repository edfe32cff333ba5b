// The engine's own dialogs in the wired window on loopback pages: script dialogs (alert,
// confirm, prompt, the question before a page is left) and HTTP Basic sign-in, driven through
// the widgets the engine draws over the page, as a user would.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "support/basic_auth_server.h"
#include "support/run_task.h"
#include "web_page_fixture.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using test::BasicAuthServer;
using test::iterateUntil;
using test::runTask;

// The engine's dialog widgets, by their type names: they are private to the engine.
constexpr const char* kScriptDialog = "WebKitScriptDialogImpl";
constexpr const char* kSignInDialog = "WebKitAuthenticationDialog";

template <typename Match>
GtkWidget* findDescendant(GtkWidget* root, const Match& match) {
    if (match(root)) {
        return root;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findDescendant(child, match)) {
            return found;
        }
    }
    return nullptr;
}

GtkWidget* findOfType(GtkWidget* root, const char* type) {
    return findDescendant(
        root, [&](GtkWidget* widget) { return g_strcmp0(G_OBJECT_TYPE_NAME(widget), type) == 0; });
}

GtkWidget* findButton(GtkWidget* root, const char* label) {
    return findDescendant(root, [&](GtkWidget* widget) {
        return GTK_IS_BUTTON(widget) &&
               g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), label) == 0;
    });
}

std::vector<GtkWidget*> entriesIn(GtkWidget* root) {
    std::vector<GtkWidget*> entries;
    findDescendant(root, [&](GtkWidget* widget) {
        if (GTK_IS_ENTRY(widget)) {
            entries.push_back(widget);
        }
        return false;
    });
    return entries;
}

class EngineDialogsTest : public test::WebPageFixture {
  protected:
    GtkWidget* view() { return pageHost().currentView()->widget(); }

    // The engine's dialog of `type` shown over the current page, once it is there.
    GtkWidget* waitForDialog(const char* type) {
        GtkWidget* dialog = nullptr;
        bool shown = iterateUntil(
            [&] {
                dialog = pageHost().currentView() != nullptr ? findOfType(view(), type) : nullptr;
                return dialog != nullptr && gtk_widget_get_mapped(dialog);
            },
            20s);
        EXPECT_TRUE(shown) << type << " over " << state.tab().url;
        return shown ? dialog : nullptr;
    }

    static void press(GtkWidget* dialog, const char* label) {
        GtkWidget* button = findButton(dialog, label);
        ASSERT_NE(button, nullptr) << label;
        g_signal_emit_by_name(button, "clicked");
    }

    std::string engineTitle() {
        const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view()));
        return title != nullptr ? title : "";
    }

    void waitForEngineTitle(const std::string& title) {
        EXPECT_TRUE(iterateUntil([&] { return engineTitle() == title; }, 20s))
            << "title " << engineTitle() << ", expected " << title;
    }

    // Opens the dialog page and has it ask `kind` on its own, after the script that asks
    // has returned.
    GtkWidget* ask(const std::string& kind) {
        evaluate("document.title = 'Dialogs'; ask('" + kind + "', 'Go on?', 'preset'); 0");
        return waitForDialog(kScriptDialog);
    }
};

TEST_F(EngineDialogsTest, ScriptDialogsShowOverThePageAndAnswerIt) {
    struct Case {
        const char* kind;
        const char* typed;  // into the prompt's entry, or null
        const char* button;
        const char* answer;
    };
    const Case cases[] = {
        {"alert", nullptr, "_Close", "alert:done"},
        {"confirm", nullptr, "_OK", "confirm:true"},
        {"confirm", nullptr, "_Cancel", "confirm:false"},
        {"prompt", nullptr, "_OK", "prompt:preset"},
        {"prompt", "Quillfern 日本語", "_OK", "prompt:Quillfern 日本語"},
        {"prompt", "typed", "_Cancel", "prompt:null"},
    };
    open("/dialogs.html");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.button);
        GtkWidget* dialog = ask(c.kind);
        ASSERT_NE(dialog, nullptr);
        auto entries = entriesIn(dialog);
        EXPECT_EQ(entries.size(), std::string(c.kind) == "prompt" ? 1u : 0u);
        if (c.typed != nullptr) {
            gtk_editable_set_text(GTK_EDITABLE(entries.at(0)), c.typed);
        }
        press(dialog, c.button);
        waitForEngineTitle(c.answer);
        EXPECT_EQ(findOfType(view(), kScriptDialog), nullptr);
    }
    // The dialogs answered are let go of.
    open("/titled.html");
    EXPECT_EQ(state.tab().title, "Titled Page");
}

// A page waiting for an answer holds only itself: other tabs, of its origin (which may share
// its web process) or of another one, load; the tab can be left, closed, sent elsewhere or
// reloaded, which dismisses the dialog.
TEST_F(EngineDialogsTest, PendingAlertBlocksNoOtherPage) {
    test::SiteServer otherOrigin;
    enum class Then { openTabOfSameOrigin, openTabOfOtherOrigin, closeTab, typeAddress, reload };
    for (Then then : {Then::openTabOfSameOrigin, Then::openTabOfOtherOrigin, Then::closeTab,
                      Then::typeAddress, Then::reload}) {
        SCOPED_TRACE(static_cast<int>(then));
        state.newTab();
        open("/dialogs.html");
        std::int64_t asking = state.tab().id;
        ASSERT_NE(ask("alert"), nullptr);
        std::string next = then == Then::openTabOfOtherOrigin ? otherOrigin.url("/titled.html")
                                                              : site.url("/titled.html");
        if (then == Then::closeTab) {
            state.newTab();
            state.selectTab(asking);
            waitForEngineTitle("Dialogs");
            ASSERT_NE(ask("alert"), nullptr);
            state.closeTab(asking);
            runTask(state.navigate(next));
        } else if (then == Then::typeAddress) {
            runTask(state.navigate(next));
        } else if (then == Then::reload) {
            int requests = site.requestCount("/dialogs.html");
            runTask(state.webController->reload());
            EXPECT_TRUE(iterateUntil(
                [&] {
                    return site.requestCount("/dialogs.html") > requests &&
                           engineTitle() == "Dialogs" &&
                           !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view()));
                },
                20s));
            EXPECT_EQ(findOfType(view(), kScriptDialog), nullptr);
            continue;
        } else {
            state.newTab();
            runTask(state.navigate(next));
        }
        waitForLoad();
        EXPECT_EQ(state.tab().url, next);
        EXPECT_EQ(state.tab().title, "Titled Page");
        EXPECT_EQ(findOfType(view(), kScriptDialog), nullptr);
        if (then == Then::openTabOfSameOrigin || then == Then::openTabOfOtherOrigin) {
            // Back to the tab that asked: its page comes afresh, without the question.
            state.selectTab(asking);
            waitForEngineTitle("Dialogs");
            EXPECT_EQ(findOfType(view(), kScriptDialog), nullptr);
        }
    }
}

// The page's question before it is left, when the user types another address: staying keeps
// the tab on the page (no other page is asked for, the tab does not go on loading), leaving
// opens the address.
TEST_F(EngineDialogsTest, LeavingAPageThatAsksWaitsForTheAnswer) {
    for (bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "leave" : "stay");
        state.newTab();
        open("/leave.html");
        std::string asking = state.tab().url;
        // The engine asks only on behalf of a page the user has acted on.
        evaluate("document.body.click(); 0");
        std::string next = site.url(leave ? "/titled.html" : "/other.html");
        runTask(state.navigate(next));
        GtkWidget* dialog = waitForDialog(kScriptDialog);
        ASSERT_NE(dialog, nullptr);
        press(dialog, leave ? "Leave Page" : "Stay on Page");
        if (leave) {
            EXPECT_TRUE(
                iterateUntil([&] { return state.tab().url == next && !state.loading; }, 20s));
            EXPECT_EQ(state.tab().url, next);
            EXPECT_EQ(state.tab().title, "Titled Page");
        } else {
            EXPECT_TRUE(iterateUntil([&] { return !state.loading; }, 20s));
            EXPECT_EQ(state.tab().url, asking);
            EXPECT_EQ(state.tab().title, "Unsaved");
            EXPECT_EQ(state.address.text(), asking);
            EXPECT_EQ(site.requestCount("/other.html"), 0);
        }
    }
}

// HTTP Basic sign-in through the engine's dialog. A private tab offers no "remember" choice,
// and its sign-in is asked for again by every other view, normal or private; a normal tab's
// sign-in holds for the other normal tabs of the session.
TEST_F(EngineDialogsTest, BasicSignInStaysInsideAPrivateView) {
    BasicAuthServer server;
    auto signIn = [&](bool isPrivate) {
        state.newTab(isPrivate);
        runTask(state.navigate(server.url("/")));
        GtkWidget* dialog = waitForDialog(kSignInDialog);
        ASSERT_NE(dialog, nullptr);
        GtkWidget* remember =
            findDescendant(dialog, [](GtkWidget* widget) { return GTK_IS_CHECK_BUTTON(widget); });
        ASSERT_NE(remember, nullptr);
        EXPECT_EQ(gtk_widget_is_visible(remember) != FALSE, !isPrivate);
        auto entries = entriesIn(dialog);
        ASSERT_EQ(entries.size(), 2u);
        gtk_editable_set_text(GTK_EDITABLE(entries[0]),
                              std::string(BasicAuthServer::kUser).c_str());
        gtk_editable_set_text(GTK_EDITABLE(entries[1]),
                              std::string(BasicAuthServer::kPassword).c_str());
        press(dialog, "_Authenticate");
        waitForLoad();
        EXPECT_EQ(state.tab().title, "Signed in as reader");
    };
    {
        SCOPED_TRACE("private, then closed");
        signIn(true);
        state.closeTab(state.tab().id);
    }
    {
        SCOPED_TRACE("normal, after the private one");
        signIn(false);
    }
    {
        SCOPED_TRACE("normal again");
        int signedIn = server.signedInRequests();
        state.newTab();
        runTask(state.navigate(server.url("/")));
        waitForLoad();
        EXPECT_EQ(state.tab().title, "Signed in as reader");
        EXPECT_EQ(server.signedInRequests(), signedIn + 1);
    }
    SCOPED_TRACE("private, after the normal one");
    signIn(true);
}

}  // namespace
}  // namespace quillfern
