/*
 * Builds the account page from a BrowserProfilePageState, which holds the typed text, the sign-in
 * status and the operations. Each change the state signals schedules one idle redraw, which throws
 * the whole body away and builds it again; widgets are never updated in place. _controls points at
 * the current set of widgets, and focus and cursor position carry across each rebuild. Buttons and
 * rows start the state's coroutines without waiting for them.
 */
#include "profile/browser_profile_page.h"

#include <glibmm/main.h>
#include <gtkmm/root.h>
#include <gtkmm/scrolledwindow.h>

#include "async/spawn.h"
#include "profile/device_list.h"
#include "profile/masked_password_entry.h"
#include "ui/adw_widget.h"
#include "ui/material_icon.h"
#include "ui/row_texts.h"
#include "ui/sheet.h"
#include "ui/style_sheet.h"
#include "ui/tool_button.h"

namespace quillfern {

namespace {

constexpr int kAvatarIconSize = 40;
constexpr int kRowIconSize = 22;
constexpr int kEyeIconSize = 20;
// Shown as written, not looked up through the state's translations.
constexpr const char* kHeading = "QUILLFERN Account";

// WORD_CHAR wraps at word boundaries and, inside a word too long for the line, between characters,
// so an unbroken code still fits the page.
Gtk::Label* wrappedLabel(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(cssClass);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_justify(Gtk::Justification::CENTER);
    return label;
}

// True when the widget, or a widget inside it, has the window's focus; a widget with no root never
// does.
bool holdsFocus(Gtk::Widget& widget) {
    auto* root = widget.get_root();
    auto* focus = root != nullptr ? root->get_focus() : nullptr;
    return focus != nullptr && (focus == &widget || focus->is_ancestor(widget));
}

// The device sheet lives on the window's layers, apart from the page, so it needs nothing of
// the page once open.
Task<void> runDeviceSheet(WindowLayers& layers, BrowserProfilePageState::Devices devices,
                          std::string currentText) {
    // The sheet takes 60 percent of the window's height and the window's width up to the page's
    // maximum width, the same cap as the page body.
    Sheet sheet(layers, SheetGeometry{
                            .heightFraction = 0.6,
                            .fixedHeight = false,
                            .width =
                                [](int windowWidth) {
                                    return std::min(windowWidth, BrowserProfilePage::kMaximumWidth);
                                },
                        });
    sheet.add_css_class("device-sheet");
    // The devices and the label text are parameters taken by value, so they live in the coroutine
    // frame; the sheet and the list stay alive until run() completes.
    DeviceList content(devices, currentText);
    sheet.setContent(content);
    co_await sheet.run();
}

}  // namespace

BrowserProfilePage::BrowserProfilePage(BrowserProfilePageFields fields, WindowLayers& layers,
                                       std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      _layers(layers),
      _state(std::move(fields),
             BrowserProfilePageState::Hooks{
                 .close = std::move(close),
                 // Taken off the window, the page is no longer shown even before it is gone.
                 .shown = [this] { return get_root() != nullptr; },
                 .showDevices =
                     [this](BrowserProfilePageState::Devices devices) {
                         // The current-device label is translated when the sheet opens, and the
                         // sheet's task is spawned rather than tied to this page.
                         start(runDeviceSheet(_layers, std::move(devices),
                                              _state.t("ui_current_device")),
                               "showing the devices");
                     },
             }) {
    installStyleSheet("browser_profile_page.css");
    add_css_class("profile-page");
    _body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    _body->add_css_class("profile-body");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_child(*makeClamp(*_body, kMaximumWidth));
    append(*scroller);
    // Deferred: the control whose handler changed the state must not be destroyed under it.
    _state.changed.connect([this] { scheduleRedraw(); });
    start(_state.followRunningSync(), "following the running sync");
    // The first draw runs at once, not from idle, so the page is complete when it is first shown.
    redraw();
}

// A pending idle redraw captures this; disconnecting it keeps the redraw from running on a
// destroyed page.
BrowserProfilePage::~BrowserProfilePage() {
    _redraw.disconnect();
}

void BrowserProfilePage::start(Task<void> operation, const char* what) {
    spawn(std::move(operation), what);
}

// At most one idle source is pending, so several changes in one main-loop turn lead to a single
// redraw. Returning false removes the source after it has run once.
void BrowserProfilePage::scheduleRedraw() {
    if (!_redraw.connected()) {
        _redraw = Glib::signal_idle().connect(
            [this] {
                redraw();
                return false;
            },
            Glib::PRIORITY_HIGH_IDLE);
    }
}

void BrowserProfilePage::redraw() {
    // This also cancels a redraw already scheduled when redraw is called directly, as from the
    // constructor.
    _redraw.disconnect();
    // Focus is read before the old widgets are removed, while they still hold it.
    FocusedField focused = focusedField();
    // Emptied so that no pointer to a removed control survives and fieldFor finds only controls
    // built in this pass.
    _controls = {};
    while (auto* child = _body->get_first_child()) {
        _body->remove(*child);
    }
    _body->append(*identityCard());
    _body->append(_state.signedIn() ? *signedInCard() : *signedOutCard());
    if (const auto& error = _state.error()) {
        // The code itself, as the service or the client named it: when too long for a line it
        // breaks between two characters, without a hyphen that is not part of the code.
        _controls.error = wrappedLabel(*error, "profile-error");
        Pango::AttrList attributes;
        auto noHyphens = Pango::Attribute::create_attr_insert_hyphens(false);
        attributes.insert(noHyphens);
        _controls.error->set_attributes(attributes);
        _controls.error->set_selectable(true);
        _body->append(*_controls.error);
        if (const auto& cause = _state.errorCause()) {
            _controls.errorCause = wrappedLabel(*cause, "profile-error");
            _body->append(*_controls.errorCause);
        }
    }
    _body->append(*wrappedLabel(_state.t("ui_sync_exclusion"), "profile-note"));
    // The field bound to the same state string gets focus back, with its cursor restored: a cursor
    // at 4 in the username field is at 4 again in the rebuilt field. When the new layout has no
    // such field, as with the code form, nothing is focused.
    if (ProfileTextField* field = fieldFor(focused.content)) {
        field->input().grab_focus();
        field->editable().set_position(focused.position);
    }
}

// The three state strings are checked in turn, and the first whose current field holds focus wins;
// a field missing from the layout is skipped; {} when none has focus.
BrowserProfilePage::FocusedField BrowserProfilePage::focusedField() {
    for (std::string* content :
         {&_state.usernameController, &_state.passwordController, &_state.codeController}) {
        ProfileTextField* field = fieldFor(content);
        if (field != nullptr && holdsFocus(field->input())) {
            return {content, field->editable().get_position()};
        }
    }
    return {};
}

// Fields are matched by the address of the state string they edit, because that address stays the
// same across rebuilds while the widgets do not.
ProfileTextField* BrowserProfilePage::fieldFor(const std::string* content) {
    if (content == &_state.usernameController) {
        return _controls.username;
    }
    if (content == &_state.passwordController) {
        return _controls.password;
    }
    if (content == &_state.codeController) {
        return _controls.code;
    }
    return nullptr;
}

Gtk::Widget* BrowserProfilePage::identityCard() {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    card->add_css_class("profile-card");
    auto* avatar = Gtk::make_managed<Gtk::Box>();
    avatar->add_css_class("profile-avatar");
    avatar->set_halign(Gtk::Align::CENTER);
    auto* person = makeIcon("person", kAvatarIconSize);
    person->set_hexpand(true);
    person->set_halign(Gtk::Align::CENTER);
    person->set_valign(Gtk::Align::CENTER);
    avatar->append(*person);
    card->append(*avatar);
    card->append(*wrappedLabel(kHeading, "profile-heading"));
    _controls.identity = wrappedLabel(_state.identityText(), "profile-identity");
    card->append(*_controls.identity);
    // A self-hosted service and the build's own look alike once signed in; the origin tells
    // them apart.
    _controls.service = wrappedLabel(_state.serviceText(), "profile-note");
    card->append(*_controls.service);
    return card;
}

// A two-way binding: the field starts with the state string's text and writes every edit back into
// it, so a rebuild loses nothing that was typed. The string belongs to the state, a member of this
// page.
ProfileTextField* BrowserProfilePage::textField(std::string_view icon, std::string_view labelKey,
                                                Gtk::InputPurpose purpose, std::string& content) {
    auto* field = Gtk::make_managed<ProfileTextField>(icon, _state.t(labelKey), purpose);
    field->setText(content);
    field->editable().signal_changed().connect([&content, field] { content = field->text(); });
    return field;
}

Gtk::Widget* BrowserProfilePage::signedOutCard() {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    card->add_css_class("profile-card");
    if (_state.awaitingCode()) {
        auto* caption = Gtk::make_managed<Gtk::Label>(_state.t("ui_security_code_optional"));
        caption->add_css_class("profile-caption");
        caption->set_xalign(0.0F);
        caption->set_wrap(true);
        card->append(*caption);
        _controls.code = textField("shield", "ui_security_code_optional", Gtk::InputPurpose::NUMBER,
                                   _state.codeController);
        card->append(*_controls.code);
    } else {
        _controls.username = textField("person_outline", "ui_account_name",
                                       Gtk::InputPurpose::FREE_FORM, _state.usernameController);
        card->append(*_controls.username);
        _controls.password = textField("lock_outline", "ui_password", Gtk::InputPurpose::PASSWORD,
                                       _state.passwordController);
        _controls.password->password()->setRevealed(_state.revealPassword());
        card->append(*_controls.password);

        // A toggle, so that assistive technologies say whether the password is shown.
        auto* eye = Gtk::make_managed<Gtk::ToggleButton>();
        eye->add_css_class("flat");
        eye->add_css_class("circular");
        eye->set_child(
            *makeIcon(_state.revealPassword() ? "visibility_off_outlined" : "visibility_outlined",
                      kEyeIconSize));
        // Set before the handler is connected, so showing the current state does not fire a
        // toggle.
        eye->set_active(_state.revealPassword());
        eye->set_tooltip_text(_state.t("ui_password"));
        setAccessibleLabel(*eye, _state.t("ui_password"));
        // The icon and the revealed state are set only while the card is built, from the state, so
        // they show a toggle once the page is rebuilt.
        eye->signal_toggled().connect([this] { _state.toggleRevealPassword(); });
        _controls.password->addTrailing(*eye);
        _controls.revealPassword = eye;
    }

    _controls.login = Gtk::make_managed<Gtk::Button>(_state.t("ui_account_login"));
    _controls.login->add_css_class("suggested-action");
    _controls.login->add_css_class("profile-login");
    _controls.login->set_sensitive(!_state.busy());
    _controls.login->signal_clicked().connect([this] { start(_state.signIn(), "signing in"); });
    card->append(*_controls.login);

    auto* links = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    links->set_homogeneous(true);
    _controls.quickRegister = Gtk::make_managed<Gtk::Button>(_state.t("ui_quick_register"));
    _controls.quickRegister->add_css_class("flat");
    _controls.quickRegister->signal_clicked().connect([this] { _state.openOfficial(); });
    links->append(*_controls.quickRegister);
    _controls.management = Gtk::make_managed<Gtk::Button>(_state.t("ui_account_management"));
    _controls.management->add_css_class("flat");
    _controls.management->set_sensitive(!_state.busy());
    _controls.management->signal_clicked().connect(
        [this] { start(_state.manage(), "opening account management"); });
    links->append(*_controls.management);
    card->append(*links);
    return card;
}

Gtk::Widget* BrowserProfilePage::signedInCard() {
    auto* rows = Gtk::make_managed<Gtk::ListBox>();
    rows->add_css_class("profile-card");
    rows->add_css_class("profile-rows");
    rows->set_selection_mode(Gtk::SelectionMode::NONE);
    // Read once, so all rows built in this pass share one busy value; the sync-now row uses
    // canSyncNow instead.
    bool idle = !_state.busy();

    _controls.bookmarksSync = Gtk::make_managed<Gtk::Switch>();
    // The switch gets its value before its handler is connected, so the initial value starts no
    // sync change; the preferences switch below works the same way.
    _controls.bookmarksSync->set_active(_state.bookmarksSyncOn());
    _controls.bookmarksSync->property_active().signal_changed().connect([this] {
        start(_state.setBookmarksSync(_controls.bookmarksSync->get_active()),
              "switching bookmark sync");
    });
    addRow(*rows, "bookmark_border", _state.t("ui_bookmarks_sync"), _controls.bookmarksSync, {})
        ->set_sensitive(idle);

    _controls.preferencesSync = Gtk::make_managed<Gtk::Switch>();
    _controls.preferencesSync->set_active(_state.preferencesSyncOn());
    _controls.preferencesSync->property_active().signal_changed().connect([this] {
        start(_state.setPreferencesSync(_controls.preferencesSync->get_active()),
              "switching preference sync");
    });
    addRow(*rows, "tune", _state.t("ui_preferences_sync"), _controls.preferencesSync, {})
        ->set_sensitive(idle);

    // makeRowTexts stores the subtitle label in _controls.lastSync, and the next line sets its
    // text.
    _controls.syncNowRow = addRow(
        *rows, "sync", _state.t("ui_sync_now"), nullptr,
        [this] { start(_state.syncNow(), "syncing"); }, &_controls.lastSync);
    _controls.lastSync->set_text(_state.lastSyncText());
    _controls.syncNowRow->set_sensitive(_state.canSyncNow());

    _controls.devicesRow = addRow(*rows, "devices", _state.t("ui_devices"), nullptr,
                                  [this] { start(_state.showDevices(), "listing the devices"); });
    _controls.devicesRow->set_sensitive(idle);
    _controls.managementRow =
        addRow(*rows, "manage_accounts", _state.t("ui_account_management"), nullptr,
               [this] { start(_state.manage(), "opening account management"); });
    _controls.managementRow->set_sensitive(idle);
    _controls.signOutRow = addRow(*rows, "logout", _state.t("ui_account_logout"), nullptr,
                                  [this] { start(_state.signOut(), "signing out"); });
    _controls.signOutRow->set_sensitive(idle);
    return rows;
}

// Each row connects its own handler to the list's row-activated signal and acts only for its own
// row: activating the devices row runs every row's handler, but only the devices handler calls its
// action. A row with a suffix drops the given action and activates the suffix, so switch rows pass
// an empty one.
Gtk::ListBoxRow* BrowserProfilePage::addRow(Gtk::ListBox& rows, std::string_view icon,
                                            const std::string& title, Gtk::Widget* suffix,
                                            std::function<void()> action, Gtk::Label** subtitle) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    content->add_css_class("profile-row");
    content->append(*makeIcon(icon, kRowIconSize));
    content->append(*makeRowTexts(title, subtitle, "profile-row-subtitle"));
    setAccessibleLabel(*row, title);
    if (suffix != nullptr) {
        suffix->set_valign(Gtk::Align::CENTER);
        setAccessibleLabel(*suffix, title);
        content->append(*suffix);
        // A tap anywhere on the row works its switch.
        action = [suffix] { suffix->activate(); };
    }
    row->set_child(*content);
    rows.append(*row);
    rows.signal_row_activated().connect([row, action](Gtk::ListBoxRow* activated) {
        if (activated == row) {
            action();
        }
    });
    return row;
}

}  // namespace quillfern
