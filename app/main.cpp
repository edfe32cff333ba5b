#include <cstdio>
#include <memory>

#include "platform/method_channel.h"
#include "shell/launch_options.h"
#include "shell/placeholder_home.h"
#include "shell/quillfern_application.h"

int main(int argc, char** argv) {
    using namespace quillfern;
    LaunchOptions options;
    try {
        options = LaunchOptions::take(argc, argv);
    } catch (const LaunchOptionError& error) {
        std::fprintf(stderr, "quillfern: %s\n", error.what());
        return 2;
    }
    // The channels between the browser and its host; both ends live in this process.
    MethodMessenger messenger;
    QuillfernApplication application(options, messenger, [](PreferenceStore&, HomeEnvironment) {
        return std::make_unique<PlaceholderHome>();
    });
    return application.run(argc, argv);
}
