#include <cstdio>
#include <memory>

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
    QuillfernApplication application(options, [](PreferenceStore&, HomeEnvironment) {
        return std::make_unique<PlaceholderHome>();
    });
    return application.run(argc, argv);
}
