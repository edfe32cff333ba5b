#include "shell/quillfern_application.h"

#include <adwaita.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "async/spawn.h"
#include "platform/asset_reader.h"
#include "platform/background_call.h"
#include "platform/facility_checks.h"
#include "platform/part_file_record.h"
#include "platform/sqlite_preference_store.h"
#include "platform/startup_timing.h"
#include "platform/system_locale.h"
#include "platform/xdg_documents.h"
#include "shell/web_engine_check.h"

namespace quillfern {

QuillfernApplication::QuillfernApplication(const LaunchOptions& options, MethodMessenger& messenger,
                                           HomeFactory makeHome, std::function<void()> prepareHome)
    // The command line is taken as written: turned into files, as HANDLES_OPEN alone does,
    // addresses would come back rewritten, and "example.com" as a local path.
    : _application(Gtk::Application::create(
          options.applicationId(),
          Gio::Application::Flags::HANDLES_OPEN | Gio::Application::Flags::HANDLES_COMMAND_LINE)),
      _paths(options.profile ? ProfilePaths::inDirectory(*options.profile)
                             : ProfilePaths::standard()),
      _makeHome(std::move(makeHome)),
      _prepareHome(std::move(prepareHome)),
      _openUrlHost(messenger) {
    // libadwaita needs GTK up, which the application's own start-up handler brings.
    _application->signal_startup().connect([] { adw_init(); }, /*after=*/true);
    _application->signal_activate().connect(sigc::mem_fun(*this, &QuillfernApplication::activate));
    // Launches arrive here, in this instance or forwarded from a later one.
    _application->signal_command_line().connect(
        sigc::mem_fun(*this, &QuillfernApplication::commandLine), /*after=*/false);
    // The desktop's own requests to open addresses (D-Bus activation, portals) come as files.
    // Logging out, `kill` and Ctrl+C end the browser as closing its window does, so that the
    // state is stored and running downloads remove their part files.
    for (int signal : {SIGTERM, SIGINT}) {
        _quitSignals.push_back(g_unix_signal_add(
            signal,
            [](gpointer self) -> gboolean {
                static_cast<QuillfernApplication*>(self)->quit();
                return G_SOURCE_CONTINUE;
            },
            this));
    }
    _application->signal_open().connect(
        [this](const Gio::Application::type_vec_files& files, const Glib::ustring&) {
            for (const auto& file : files) {
                _openUrlHost.open(file->get_uri());
            }
            activate();
        });
}

// The window goes before the store it reads from.
QuillfernApplication::~QuillfernApplication() {
    for (guint source : _quitSignals) {
        g_source_remove(source);
    }
    _window.reset();
    if (_profileLock) {
        // The main loop has ended, so downloads cut short could not remove their part files.
        PartFileRecord(_paths.data).removeLeftovers();
    }
}

void QuillfernApplication::quit() {
    if (_window) {
        _window->close();
    }
    _application->quit();
}

int QuillfernApplication::run(int argc, char** argv) {
    return _application->run(argc, argv);
}

int QuillfernApplication::commandLine(
    const Glib::RefPtr<Gio::ApplicationCommandLine>& commandLine) {
    int argc = 0;
    std::unique_ptr<char*, decltype(&g_strfreev)> owned(commandLine->get_arguments(argc),
                                                        &g_strfreev);
    // Taken from a copy of the array: the owned one must still list every string to free.
    std::vector<char*> argv(owned.get(), owned.get() + argc + 1);
    LaunchOptions options;
    try {
        options = LaunchOptions::take(argc, argv.data());
    } catch (const LaunchOptionError& error) {
        commandLine->printerr(std::string("quillfern: ") + error.what() + "\n");
        return 2;
    }
    if (options.accountOrigin && (_window || _starting)) {
        // The running window holds the session and the sync state of the service it started
        // with; moving them under its feet would leave both half-changed.
        commandLine->printerr(
            "quillfern: --account-origin takes effect when the browser starts, and the browser "
            "of this profile is running; close it first. Nothing was changed.\n");
        return 2;
    }
    bool separated = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // "--" only marks where addresses that look like options begin.
        if (argument == "--" && !separated) {
            separated = true;
            continue;
        }
        _openUrlHost.open(std::string(argument));
    }
    activate();
    return EXIT_SUCCESS;
}

void QuillfernApplication::activate() {
    if (_window) {
        _window->present();
    } else if (!_starting) {
        _starting = true;
        spawn(openWindow(), "opening the browser window");
    }
}

Task<void> QuillfernApplication::openWindow() {
    // Keeps the application running while there is no window yet.
    _application->hold();
    // The store is read on a worker while the window is built and shown; the window reads
    // the store (and so writes to it) only once it is open, after its first frame.
    spawn(openPreferences(), "opening the preference store");
    if (_prepareHome) {
        _prepareHome();
    }
    auto state = std::make_unique<QuillfernBrowserState>(
        [this]() -> Task<PreferenceStore*> {
            try {
                co_await _preferencesOpened;
            } catch (const std::exception&) {
                // Said by the facility check; the window says so too.
            }
            co_return _preferences.get();
        },
        &readAsset, &SystemLocale::current);
    _window = std::make_unique<QuillfernBrowser>(std::move(state), _makeHome);
    _application->add_window(*_window);
    _window->present();
    _application->release();
    co_await runStartupFacilityChecks(
        &checkWebEngine, []() -> Task<void> { (void)co_await XdgDocuments().folder(); },
        [this]() -> Task<void> { co_await _preferencesOpened; });
}

Task<void> QuillfernApplication::openPreferences() {
    try {
        // Before the store: a browser of another desktop session on this profile would write
        // over everything this one stores, and the other way round.
        std::function<std::shared_ptr<ProfileLock>()> locking = [folder = _paths.data] {
            std::shared_ptr<ProfileLock> lock = ProfileLock::acquire(folder);
            // Nothing of this profile runs elsewhere, so a part file still noted is nobody's.
            PartFileRecord(folder).removeLeftovers();
            return lock;
        };
        _profileLock = co_await backgroundCall(std::move(locking));
        Task<std::unique_ptr<SqlitePreferenceStore>> opening =
            SqlitePreferenceStore::openOffMainLoop(_paths.preferenceFile());
        _preferences = co_await std::move(opening);
        markStartupPhase("preference store opened");
    } catch (...) {
        _preferencesOpened.finish(std::current_exception());
        co_return;
    }
    _preferencesOpened.finish();
}

}  // namespace quillfern
