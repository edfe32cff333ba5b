/*
 * Tests the coroutine Task type and its helpers on the GLib main loop. Tasks start only when
 * awaited and exceptions cross co_await. spawn runs a task detached and logs what escapes it, and
 * Completion resumes its waiters once answered. sleepFor and gioCall turn timers and GIO
 * operations into awaits. test::runTask drives one task to its result, while spawn and
 * startDetached start tasks without waiting.
 */
#include "async/task.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "async/cancellable.h"
#include "async/cancelled.h"
#include "async/completion.h"
#include "async/g_error_ptr.h"
#include "async/gio_call.h"
#include "async/spawn.h"
#include "async/timer.h"
#include "support/run_task.h"

using namespace quillfern;
using namespace std::chrono_literals;

namespace {

Task<int> answerWhen(Completion<std::monostate> event, int value, std::vector<int>& order) {
    co_await event;
    order.push_back(value);
    co_return value;
}

// Yielding first makes the throw happen after a real suspension and resumption, not while the task
// is being started.
Task<int> failing() {
    co_await yieldToMainLoop();
    throw std::invalid_argument("bad value");
}

}  // namespace

TEST(Task, IsLazyAndGivesItsResultWhenAwaited) {
    bool started = false;
    auto task = [](bool& flag) -> Task<std::string> {
        flag = true;
        co_return "done";
    }(started);
    // Creating the task ran none of its body; only awaiting it inside runTask sets the flag.
    EXPECT_FALSE(started);
    EXPECT_EQ(test::runTask(std::move(task)), "done");
    EXPECT_TRUE(started);
}

TEST(Task, ExceptionsTravelThroughAwait) {
    auto outer = []() -> Task<std::string> {
        try {
            co_await failing();
        } catch (const std::invalid_argument& error) {
            co_return std::string("caught ") + error.what();
        }
        co_return "not caught";
    };
    EXPECT_EQ(test::runTask(outer()), "caught bad value");
    EXPECT_THROW(test::runTask(failing()), std::invalid_argument);
}

// Each resumes on its own event, not in the order they were spawned. (Timers 10 ms apart
// would say the same only while the machine never stalls for longer.)
TEST(Task, SpawnedTasksInterleaveByTheirEvents) {
    std::vector<int> order;
    Completion<std::monostate> first;
    Completion<std::monostate> second;
    Completion<std::monostate> third;
    spawn(answerWhen(third, 3, order));
    spawn(answerWhen(first, 1, order));
    spawn(answerWhen(second, 2, order));
    // Each spawned task runs up to its co_await and stops there, so nothing has been recorded yet.
    EXPECT_TRUE(order.empty());
    first.complete({});
    second.complete({});
    // The order is checked straight after complete, without iterating the loop, so complete
    // resumes its waiter before returning.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    third.complete({});
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Task, LongChainsOfImmediateAwaitsDoNotGrowTheStack) {
#if defined(__SANITIZE_ADDRESS__)
    // Handing control from one coroutine to the next is a tail call, which the address
    // sanitizer's stack instrumentation rules out: there every await does grow the stack.
    GTEST_SKIP() << "needs the tail calls an AddressSanitizer build does not make";
#endif
    auto chain = []() -> Task<long> {
        long sum = 0;
        for (int i = 0; i < 1'000'000; ++i) {
            // Each inner task finishes without suspending, so the million awaits stay within the
            // stack only if resuming the awaiter does not nest calls.
            sum += co_await []() -> Task<int> { co_return 1; }();
        }
        co_return sum;
    };
    EXPECT_EQ(test::runTask(chain()), 1'000'000);
}

TEST(Spawn, AnEscapedExceptionIsLoggedNotLost) {
    std::vector<std::string> warnings;
    // Collects warnings of the "Quillfern" log domain into the vector, so the test can read what
    // spawn logged.
    auto handler = g_log_set_handler(
        "Quillfern", G_LOG_LEVEL_WARNING,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer out) {
            static_cast<std::vector<std::string>*>(out)->push_back(message);
        },
        &warnings);
    spawn(failing(), "reading the catalogue");
    // failing yields before it throws, so the warning appears only after the loop has run.
    test::iterateUntil([&] { return !warnings.empty(); });
    // The handler is removed before the assertions because a failed ASSERT returns early and would
    // leave it pointing at a destroyed vector.
    g_log_remove_handler("Quillfern", handler);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "reading the catalogue failed: bad value");
}

TEST(Timer, CancellingAPendingWaitThrowsCancelled) {
    Cancellable cancellable;
    auto wait = [](GCancellable* c) -> Task<bool> {
        try {
            co_await sleepFor(10s, c);
        } catch (const Cancelled&) {
            co_return true;
        }
        co_return false;
    };
    // Cancels after 10 ms, long before the 10 s sleep ends; the comma expression cancels and then
    // returns G_SOURCE_REMOVE, so the timer fires once.
    g_timeout_add(
        10, [](gpointer c) { return g_cancellable_cancel(G_CANCELLABLE(c)), G_SOURCE_REMOVE; },
        cancellable.get());
    EXPECT_TRUE(test::runTask(wait(cancellable.get())));
    // Already cancelled: the wait does not even start.
    EXPECT_TRUE(test::runTask(wait(cancellable.get())));
}

TEST(GioCall, AwaitsARealGioOperation) {
    auto read = []() -> Task<std::string> {
        // /proc/self/stat exists and is non-empty for any running process on Linux, so an empty
        // result means the read went wrong.
        GObjectPtr<GFile> file = GObjectPtr<GFile>::adopt(g_file_new_for_path("/proc/self/stat"));
        // gioCall supplies the callback and user data that start the operation, and it resumes
        // with the GAsyncResult that the matching _finish call consumes.
        auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            g_file_load_contents_async(file.get(), nullptr, done, data);
        });
        char* contents = nullptr;
        gsize length = 0;
        GErrorPtr error;
        if (!g_file_load_contents_finish(file.get(), result.get(), &contents, &length, nullptr,
                                         error.out())) {
            throw std::runtime_error(error->message);
        }
        std::string text(contents, length);
        g_free(contents);
        co_return text;
    };
    EXPECT_FALSE(test::runTask(read()).empty());
}

TEST(Completion, ResumesItsWaiterWithTheFirstAnswer) {
    Completion<int> answer;
    g_timeout_add(
        5,
        [](gpointer c) {
            auto* completion = static_cast<Completion<int>*>(c);
            completion->complete(7);
            completion->complete(8);
            return G_SOURCE_REMOVE;
        },
        &answer);
    auto wait = [](Completion<int> c) -> Task<int> { co_return co_await c; };
    // wait takes the Completion by value, yet the timer completes the original, so copies share
    // one state. The second complete is ignored, which leaves 7.
    EXPECT_EQ(test::runTask(wait(answer)), 7);

    Completion<int> failed;
    // Failing before anyone waits still makes a later await rethrow the stored exception.
    failed.fail(std::make_exception_ptr(std::out_of_range("gone")));
    EXPECT_THROW(test::runTask(wait(failed)), std::out_of_range);
}

TEST(Completion, ResumesEveryWaiterEachWithTheAnswer) {
    Completion<std::string> answer;
    std::vector<std::string> received;
    auto wait = [](Completion<std::string> c, std::vector<std::string>& out) -> Task<void> {
        out.push_back(co_await c);
    };
    for (int i = 0; i < 3; ++i) {
        test::startDetached(wait(answer, received));
    }
    EXPECT_TRUE(received.empty());
    answer.complete("ready");
    // All three waiters are resumed inside the single complete call, each with the same text.
    EXPECT_EQ(received, (std::vector<std::string>(3, "ready")));
}
