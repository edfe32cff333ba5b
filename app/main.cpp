#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "async/spawn.h"
#include "content/profile_engine.h"
#include "platform/main_loop_stall_watch.h"
#include "platform/method_channel.h"
#include "platform/profile_paths.h"
#include "platform/startup_timing.h"
#include "quillfern_version.h"
#include "shell/browser_home_content.h"
#include "shell/launch_options.h"
#include "shell/quillfern_application.h"
#include "shell/renderer_choice.h"

int main(int argc, char** argv) {
    using namespace quillfern;
    markStartupPhase("main entered");
    // Before any thread starts: it sets an environment variable.
    chooseRenderer();
    LaunchOptions options;
    try {
        options = LaunchOptions::take(argc, argv);
    } catch (const LaunchOptionError& error) {
        std::fprintf(stderr, "quillfern: %s\n", error.what());
        return 2;
    }
    // Answered here, before the application: neither needs a display or a running browser.
    if (options.help) {
        std::fputs(LaunchOptions::usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("quillfern " QUILLFERN_VERSION);
        return 0;
    }
    // The channels between the browser and its host; both ends live in this process.
    MethodMessenger messenger;
    MainLoopStallWatch stallWatch;
    ProfilePaths paths =
        options.profile ? ProfilePaths::inDirectory(*options.profile) : ProfilePaths::standard();
    // Made on the first activation, before the window, so that the engine's processes start
    // and the rules are looked up beside the window's construction; it outlives the
    // application and so the window that uses it.
    std::unique_ptr<ProfileEngine> engine;
    QuillfernApplication application(
        options, messenger,
        [paths, &messenger, &engine, accountOrigin = options.accountOrigin](
            PreferenceStore& preferences, HomeEnvironment environment) {
            return std::make_unique<BrowserHomeContent>(preferences, std::move(environment), paths,
                                                        messenger, *engine, accountOrigin);
        },
        [paths, &engine] {
            engine = std::make_unique<ProfileEngine>(paths);
            // Started now, so that the rules are ready by the time the first page asks.
            spawn(engine->blocker().rules(), "looking up the content blockers");
        });
    // The option goes on to the instance that handles the launch, in its checked form: a
    // browser of this profile that already runs must refuse it rather than open the rest.
    std::string accountOrigin;
    std::vector<char*> arguments(argv, argv + argc + 1);
    if (options.accountOrigin) {
        accountOrigin =
            "--account-origin=" +
            (options.accountOrigin->empty() ? std::string("default") : *options.accountOrigin);
        arguments.insert(arguments.begin() + 1, accountOrigin.data());
    }
    return application.run(static_cast<int>(arguments.size()) - 1, arguments.data());
}
