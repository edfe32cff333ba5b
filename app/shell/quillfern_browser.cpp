#include "shell/quillfern_browser.h"

#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include "async/spawn.h"

namespace quillfern {
namespace {

constexpr int kDefaultWidth = 1100;
constexpr int kDefaultHeight = 760;

// A blank page with a spinner in its centre. Its accessible name is fixed English text:
// there is no catalogue yet to look one up in.
Gtk::Widget* makeLoadingView() {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(48, 48);
    spinner->set_halign(Gtk::Align::CENTER);
    spinner->set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(spinner->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Loading", -1);
    spinner->start();
    return spinner;
}

// Says that the profile could not be opened, in place of the browser window: browsing on
// without it would lose everything the user does, and writing anything could overwrite it.
Gtk::Widget* makeUnavailableView(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_wrap(true);
    label->set_justify(Gtk::Justification::CENTER);
    label->set_max_width_chars(48);
    label->set_margin(24);
    label->set_halign(Gtk::Align::CENTER);
    label->set_valign(Gtk::Align::CENTER);
    return label;
}

}  // namespace

QuillfernBrowser::QuillfernBrowser(std::unique_ptr<QuillfernBrowserState> state,
                                   HomeFactory makeHome)
    : _state(std::move(state)),
      _makeHome(std::move(makeHome)),
      _theme([this] { _crossFade.start(); }) {
    set_default_size(kDefaultWidth, kDefaultHeight);
    _pages.add(*makeLoadingView(), "loading");
    set_child(_crossFade);
    _state->changed.connect(sigc::mem_fun(*this, &QuillfernBrowser::rebuild));
    rebuild();
    // The catalogue is read once the window is first on screen, as the loading view promises.
    _firstShow = signal_show().connect(
        [this] {
            _firstShow.disconnect();
            spawn(_state->load(), "loading the catalogue");
        },
        /*after=*/true);
}

void QuillfernBrowser::rebuild() {
    set_title(_state->title());
    _theme.apply(_state->themeMode());
    if (!_state->isLoaded()) {
        return;
    }
    PreferenceStore* preferences = _state->preferences();
    if (preferences == nullptr) {
        if (_pages.get_child_by_name("unavailable") == nullptr) {
            _pages.add(*makeUnavailableView(_state->t("ui_profile_unavailable")), "unavailable");
        }
        _pages.set_visible_child("unavailable");
        return;
    }
    if (_home) {
        _home->rebuild(environment());
        return;
    }
    _home = _makeHome(*preferences, environment());
    _pages.add(_home->widget(), "home");
    _pages.set_visible_child("home");
}

HomeEnvironment QuillfernBrowser::environment() {
    QuillfernBrowserState& state = *_state;
    return {
        .t = [&state](std::string_view key) { return state.t(key); },
        .language = state.language(),
        .languages = state.languages(),
        .themeMode = state.themeMode(),
        .setMode = [&state](ThemeMode mode) { state.setMode(mode); },
        .setLocale = [&state](std::string language) { state.setLocale(std::move(language)); },
    };
}

}  // namespace quillfern
