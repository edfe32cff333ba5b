#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>

#include "async/task.h"
#include "profile/browser_profile_page_state.h"
#include "profile/profile_text_field.h"
#include "ui/window_layers.h"

namespace quillfern {

// The account page: who is signed in, then either the sign-in form or the sync switches, the
// sync-now row, the devices, account management and sign-out; the last error under them. It is
// drawn anew from its state and the account client after each of its own operations.
class BrowserProfilePage : public Gtk::Box {
  public:
    static constexpr int kMaximumWidth = 520;

    // `layers` receives the device sheet; `close` takes the page off the window.
    BrowserProfilePage(BrowserProfilePageFields fields, WindowLayers& layers,
                       std::function<void()> close);
    ~BrowserProfilePage() override;

    BrowserProfilePageState& state() { return _state; }

    // The controls of the current drawing; null when the current view has no such control.
    struct Controls {
        Gtk::Label* identity = nullptr;
        Gtk::Label* service = nullptr;
        ProfileTextField* username = nullptr;
        ProfileTextField* password = nullptr;
        Gtk::ToggleButton* revealPassword = nullptr;
        ProfileTextField* code = nullptr;
        Gtk::Button* login = nullptr;
        Gtk::Button* quickRegister = nullptr;
        Gtk::Button* management = nullptr;
        Gtk::Switch* bookmarksSync = nullptr;
        Gtk::Switch* preferencesSync = nullptr;
        Gtk::ListBoxRow* syncNowRow = nullptr;
        Gtk::Label* lastSync = nullptr;
        Gtk::ListBoxRow* devicesRow = nullptr;
        Gtk::ListBoxRow* managementRow = nullptr;
        Gtk::ListBoxRow* signOutRow = nullptr;
        Gtk::Label* error = nullptr;
        // Words naming the cause of the error, when its code alone does not.
        Gtk::Label* errorCause = nullptr;
    };
    const Controls& controls() const { return _controls; }

  private:
    // Which sign-in field holds the keyboard focus, and where its caret is.
    struct FocusedField {
        const std::string* content = nullptr;
        int position = 0;
    };

    void scheduleRedraw();
    void redraw();
    FocusedField focusedField();
    ProfileTextField* fieldFor(const std::string* content);
    Gtk::Widget* identityCard();
    Gtk::Widget* signedOutCard();
    Gtk::Widget* signedInCard();
    ProfileTextField* textField(std::string_view icon, std::string_view labelKey,
                                Gtk::InputPurpose purpose, std::string& content);
    Gtk::ListBoxRow* addRow(Gtk::ListBox& rows, std::string_view icon, const std::string& title,
                            Gtk::Widget* suffix, std::function<void()> action,
                            Gtk::Label** subtitle = nullptr);
    // Starts an operation of the page; what escapes it goes to the debug log.
    static void start(Task<void> operation, const char* what);

    WindowLayers& _layers;
    BrowserProfilePageState _state;
    Gtk::Box* _body = nullptr;
    Controls _controls;
    sigc::connection _redraw;
};

}  // namespace quillfern
