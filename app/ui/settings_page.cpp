/*
 * Builds the settings list from `BrowserHomeState` and keeps it in step with it: user changes go
 * out through the choose functions, and every state change comes back through `onStateChanged`.
 * `showValues` writes the state into the controls while `_showingValues` is set, so their signals
 * do not send those values back as choices. A language change cannot be shown by updating values,
 * since every title comes from `_state.t`. The list is therefore rebuilt on idle and the enclosing
 * page's title translated again.
 */
#include "ui/settings_page.h"

#include <glibmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>

#include <algorithm>

#include "tools/settings_changes.h"
#include "ui/adw_widget.h"
#include "ui/full_page.h"
#include "ui/row_texts.h"
#include "ui/style_sheet.h"

namespace quillfern {

namespace {

// The two arrays are parallel: index i of `kThemeModes` pairs with the key at i and with
// `_themes[i]`.
constexpr std::array<ThemeMode, 3> kThemeModes{ThemeMode::system, ThemeMode::light,
                                               ThemeMode::dark};
constexpr std::array<const char*, 3> kThemeKeys{"ui_system", "ui_light", "ui_dark"};
// Each item's text is also the value sent to `chooseSearchEngine` and matched against
// `_state.searchEngine`.
const std::vector<Glib::ustring> kSearchEngines{"Google", "Bing"};

// A mode not in `kThemeModes` yields `kThemeModes.size()`, one past the last index.
std::size_t themeIndex(ThemeMode mode) {
    return static_cast<std::size_t>(std::ranges::find(kThemeModes, mode) - kThemeModes.begin());
}

Gtk::DropDown* makeDropDown(const std::vector<Glib::ustring>& items) {
    auto* dropDown = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(items));
    dropDown->set_valign(Gtk::Align::CENTER);
    return dropDown;
}

// The selected item's text, or none when nothing is selected.
std::optional<std::string> selectedText(Gtk::DropDown& dropDown) {
    auto item = std::dynamic_pointer_cast<Gtk::StringObject>(dropDown.get_selected_item());
    if (!item) {
        return std::nullopt;
    }
    return std::string(item->get_string());
}

// A value absent from `items` clears the selection rather than leaving a stale one. An engine
// saved as something other than the two listed therefore shows no selection.
void select(Gtk::DropDown& dropDown, const std::vector<Glib::ustring>& items,
            const std::string& value) {
    auto found = std::ranges::find(items, Glib::ustring(value));
    dropDown.set_selected(found == items.end() ? GTK_INVALID_LIST_POSITION
                                               : static_cast<guint>(found - items.begin()));
}

}  // namespace

SettingsPage::SettingsPage(BrowserHomeState& state)
    : Gtk::Box(Gtk::Orientation::VERTICAL), _state(state) {
    installStyleSheet("settings_page.css");
    build();
    // Kept so the destructor can cut the connection; `_state` is held by reference and is not
    // owned by the page.
    _changed = _state.changed.connect([this] { onStateChanged(); });
}

SettingsPage::~SettingsPage() {
    _changed.disconnect();
}

Gtk::CheckButton& SettingsPage::themeButton(ThemeMode mode) {
    return *_themes.at(themeIndex(mode));
}

void SettingsPage::build() {
    // On a rebuild the old scroller is the only child; removing it drops the old list and its
    // controls.
    if (auto* old = get_first_child()) {
        remove(*old);
    }
    // Records the language the titles are written in, for `onStateChanged` to compare.
    _builtLanguage = _state.environment().language;
    _list = Gtk::make_managed<Gtk::ListBox>();
    _list->add_css_class("settings-list");
    _list->set_selection_mode(Gtk::SelectionMode::NONE);

    auto* heading = Gtk::make_managed<Gtk::Label>(_state.t("ui_appearance"));
    heading->add_css_class("settings-heading");
    heading->set_xalign(0.0F);
    auto* headingRow = Gtk::make_managed<Gtk::ListBoxRow>();
    headingRow->set_child(*heading);
    headingRow->set_activatable(false);
    _list->append(*headingRow);

    for (std::size_t i = 0; i < kThemeModes.size(); ++i) {
        auto* radio = Gtk::make_managed<Gtk::CheckButton>();
        // The first radio anchors the group and the others join it, so only one stays active.
        if (i > 0) {
            radio->set_group(*_themes[0]);
        }
        _themes[i] = radio;
        addRow(_state.t(kThemeKeys[i]), radio, nullptr);
        ThemeMode mode = kThemeModes[i];
        radio->signal_toggled().connect([this, radio, mode] {
            // Toggled fires for the radio going off too; only the newly active one reports its
            // mode.
            if (!_showingValues && radio->get_active()) {
                chooseThemeMode(_state, mode);
            }
        });
    }

    auto* dividerRow = Gtk::make_managed<Gtk::ListBoxRow>();
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("settings-divider");
    dividerRow->set_child(*divider);
    dividerRow->set_activatable(false);
    _list->append(*dividerRow);

    _adBlock = Gtk::make_managed<Gtk::Switch>();
    _adBlock->set_valign(Gtk::Align::CENTER);
    addRow(_state.t("ui_block_ads_and_trackers"), nullptr, _adBlock);
    // `set_active` in `showValues` fires this as well; the guard keeps that from becoming a
    // choice.
    _adBlock->property_active().signal_changed().connect([this] {
        if (!_showingValues) {
            chooseAdBlock(_state, _adBlock->get_active());
        }
    });

    _searchEngine = makeDropDown(kSearchEngines);
    addRow(_state.t("ui_search_engine"), nullptr, _searchEngine);
    _searchEngine->property_selected().signal_changed().connect([this] {
        // A cleared selection (see `select`) gives no text and sends nothing.
        if (auto engine = selectedText(*_searchEngine); engine && !_showingValues) {
            chooseSearchEngine(_state, std::move(*engine));
        }
    });

    // Read from the environment at each build, so a rebuild lists the languages available then.
    std::vector<Glib::ustring> languages(_state.environment().languages.begin(),
                                         _state.environment().languages.end());
    _language = makeDropDown(languages);
    addRow(_state.t("ui_language"), nullptr, _language);
    _language->property_selected().signal_changed().connect([this] {
        if (auto language = selectedText(*_language); language && !_showingValues) {
            chooseLanguage(_state, std::move(*language));
        }
    });

    addRow(_state.t("ui_about"), nullptr, nullptr, &_aboutSubtitle);
    _aboutSubtitle->set_text(_state.t("app_name") + " · " + kVersion);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_child(*makeClamp(*_list, kMaximumWidth));
    append(*scroller);
    showValues();
}

Gtk::ListBoxRow* SettingsPage::addRow(const std::string& title, Gtk::Widget* prefix,
                                      Gtk::Widget* suffix, Gtk::Label** subtitle) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    content->add_css_class("settings-row");
    if (prefix != nullptr) {
        content->append(*prefix);
    }
    content->append(*makeRowTexts(title, subtitle, "row-subtitle"));
    // The prefix wins: rows with a radio in front have no suffix, and rows with a switch or
    // drop-down have no prefix.
    Gtk::Widget* control = prefix != nullptr ? prefix : suffix;
    if (suffix != nullptr) {
        content->append(*suffix);
    }
    if (control != nullptr) {
        // The control is named by its row's title for assistive technologies.
        gtk_accessible_update_property(GTK_ACCESSIBLE(control->gobj()),
                                       GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    }
    row->set_child(*content);
    // The heading, the divider and the About row carry no control, so they are not activatable.
    row->set_activatable(control != nullptr);
    _list->append(*row);
    if (control != nullptr) {
        // A tap anywhere on the row works its control, as on the desktop's own settings.
        _list->signal_row_activated().connect([row, control](Gtk::ListBoxRow* activated) {
            if (activated == row) {
                control->activate();
            }
        });
    }
    return row;
}

void SettingsPage::showValues() {
    _showingValues = true;
    _themes.at(themeIndex(_state.environment().themeMode))->set_active(true);
    _adBlock->set_active(_state.adBlock);
    select(*_searchEngine, kSearchEngines, _state.searchEngine);
    std::vector<Glib::ustring> languages(_state.environment().languages.begin(),
                                         _state.environment().languages.end());
    select(*_language, languages, _state.environment().language);
    // Cleared only after all four controls are set, since each set may signal synchronously.
    _showingValues = false;
}

void SettingsPage::onStateChanged() {
    // In the same language only values can differ, so updating the controls is enough.
    if (_state.environment().language == _builtLanguage) {
        showValues();
        return;
    }
    // Later: the change may come from a control of this page, still inside its own signal.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &SettingsPage::rebuildInNewLanguage));
}

void SettingsPage::rebuildInNewLanguage() {
    // Several changes can queue several idle rebuilds; once the first has run, `_builtLanguage`
    // matches and the rest return here.
    if (_state.environment().language == _builtLanguage) {
        return;
    }
    // `build` makes new widgets and points `_themes`, `_adBlock`, `_searchEngine` and `_language`
    // at them.
    build();
    // Outside a FullPage only the list is rebuilt, and there is no title to change.
    if (auto* page = dynamic_cast<FullPage*>(get_parent())) {
        page->setTitle(_state.t("ui_settings"));
    }
}

}  // namespace quillfern
