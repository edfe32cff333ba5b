/*
 * Tests PageCommands against a fake web controller. It counts each back, forward, reload, uncached
 * reload and stop request, and it answers the questions about where the page can move. Answers
 * come back through the main loop, so each test calls drain before it reads the counts. The
 * fixture gives the current tab a url and this controller.
 */
#include "core/page_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "home_fixture.h"
#include "support/fake_web_controller.h"
#include "support/run_task.h"

using namespace quillfern;
using quillfern::test::FakeWebController;

namespace {

// The fixture constructor runs after the members are built, so `controller` already exists when it
// is handed to the tab.
class PageCommandsTest : public test::HomeFixture {
  protected:
    PageCommandsTest() {
        state.update([&] {
            state.tab().url = "https://a.example/";
            state.webController = controller;
        });
    }

    // Runs the main loop until the page has answered everything the commands asked.
    void drain() {
        // Back and forward first ask the page whether it can move. Their answers come later, so
        // the loop runs until nothing is left unanswered.
        ASSERT_TRUE(test::iterateUntil([&] { return controller->answeredEverything(); }));
    }

    // What the page was asked to do, one letter per call: back, forward, reload, uncached
    // reload, stop.
    std::string calls() const {
        // The letters come out in the fixed order b, f, r, u, s whatever order the calls were made
        // in. For example, one reload and one stop give "rs".
        return std::string(controller->backs, 'b') + std::string(controller->forwards, 'f') +
               std::string(controller->reloads, 'r') +
               std::string(controller->uncachedReloads, 'u') + std::string(controller->stops, 's');
    }

    std::shared_ptr<FakeWebController> controller = std::make_shared<FakeWebController>();
    PageCommands commands{state};
};

}  // namespace

// A reload is asked for even while loading. reloadOrStop chooses between reload and stop by the
// loading flag, and back and forward are asked for only where the page says it can move.
TEST_F(PageCommandsTest, EachCommandAsksThePageOnceAndBackAndForwardOnlyWhereItCanGo) {
    const struct {
        const char* name;
        std::function<void(PageCommands&)> command;
        bool loading;
        bool canMove;
        std::string expected;
    } cases[] = {
        {"back", &PageCommands::goBack, false, true, "b"},
        {"back with nowhere to go", &PageCommands::goBack, false, false, ""},
        {"forward", &PageCommands::goForward, false, true, "f"},
        {"forward with nowhere to go", &PageCommands::goForward, false, false, ""},
        {"reload", &PageCommands::reload, true, false, "r"},
        {"reload bypassing the cache", &PageCommands::reloadBypassingCache, false, false, "u"},
        {"stop", &PageCommands::stopLoading, false, false, "s"},
        {"reload or stop while idle", &PageCommands::reloadOrStop, false, false, "r"},
        {"reload or stop while loading", &PageCommands::reloadOrStop, true, false, "s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller for every case starts all counts at zero.
        controller = std::make_shared<FakeWebController>();
        controller->backPossible = c.canMove;
        controller->forwardPossible = c.canMove;
        state.update([&] {
            state.webController = controller;
            state.loading = c.loading;
        });
        c.command(commands);
        drain();
        EXPECT_EQ(calls(), c.expected);
    }
}

TEST_F(PageCommandsTest, WithoutAPageNothingIsAsked) {
    // The new tab has no controller, so none of the commands has a page to ask.
    state.newTab();
    for (auto command : {&PageCommands::goBack, &PageCommands::goForward, &PageCommands::reload,
                         &PageCommands::reloadBypassingCache, &PageCommands::stopLoading,
                         &PageCommands::reloadOrStop}) {
        (commands.*command)();
    }
    drain();
    EXPECT_EQ(calls(), "");
}

TEST_F(PageCommandsTest, AnAnswerThatArrivesAfterATabSwitchMovesNothing) {
    controller->backPossible = true;
    commands.goBack();
    // The answer to goBack arrives only after a different tab has become current, so no back is
    // asked of the old page.
    state.newTab();
    drain();
    EXPECT_EQ(calls(), "");
}

TEST_F(PageCommandsTest, TypedTextOpensInTheCurrentTab) {
    // Bare text gets a scheme, and is loaded both through the current controller and into the
    // tab's url.
    commands.open("b.example");
    drain();
    EXPECT_EQ(controller->loadedUrls, std::vector<std::string>{"https://b.example"});
    EXPECT_EQ(state.tab().url, "https://b.example");
}
