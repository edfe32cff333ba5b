#pragma once

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/switch.h>
#include <sigc++/connection.h>

#include <array>
#include <string>

#include "core/browser_home_state.h"

namespace quillfern {

// The body of the settings page: appearance, ad blocking, search engine, language and the
// version. Every change applies at once. It follows the window state while shown, and builds
// itself anew in the new language when the language changes.
class SettingsPage : public Gtk::Box {
  public:
    static constexpr int kMaximumWidth = 580;
    static constexpr const char* kVersion = "2.2.0";

    explicit SettingsPage(BrowserHomeState& state);
    ~SettingsPage() override;

    Gtk::CheckButton& themeButton(ThemeMode mode);
    Gtk::Switch& adBlockSwitch() { return *_adBlock; }
    Gtk::DropDown& searchEngineList() { return *_searchEngine; }
    Gtk::DropDown& languageList() { return *_language; }
    const Gtk::Label& aboutSubtitle() const { return *_aboutSubtitle; }

  private:
    void build();
    // Puts the state's values into the controls without reacting to them.
    void showValues();
    void onStateChanged();
    void rebuildInNewLanguage();

    Gtk::ListBoxRow* addRow(const std::string& title, Gtk::Widget* prefix, Gtk::Widget* suffix,
                            Gtk::Label** subtitle = nullptr);

    BrowserHomeState& _state;
    sigc::connection _changed;
    std::string _builtLanguage;
    bool _showingValues = false;

    Gtk::ListBox* _list = nullptr;
    std::array<Gtk::CheckButton*, 3> _themes{};
    Gtk::Switch* _adBlock = nullptr;
    Gtk::DropDown* _searchEngine = nullptr;
    Gtk::DropDown* _language = nullptr;
    Gtk::Label* _aboutSubtitle = nullptr;
};

}  // namespace quillfern
