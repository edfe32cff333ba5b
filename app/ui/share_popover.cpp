/*
 * Builds the share popover's choices and carries them out through GIO and GTK: each constructor
 * adds its buttons with addChoice, and a click runs that choice's action and then pops the popover
 * down, which ends the wait in run. Launches go to the desktop's default handler asynchronously
 * and are not awaited. Showing a file in its folder runs as a spawned coroutine that asks the file
 * manager over the session bus first. Choosing an application opens a dialog that lives on its own
 * and holds its own copy of the address.
 */
#include "ui/share_popover.h"

#include <giomm/file.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>

#include "async/g_char_ptr.h"
#include "async/g_error_ptr.h"
#include "async/g_object_ptr.h"
#include "async/gio_call.h"
#include "async/spawn.h"
#include "ui/material_icon.h"
#include "ui/style_sheet.h"
#include "ui/tool_button.h"

namespace quillfern {

namespace {

// Returns a new launch context for the widget's display, adopted so the reference GDK hands over
// is released with the pointer.
GObjectPtr<GAppLaunchContext> launchContext(Gtk::Widget& widget) {
    return GObjectPtr<GAppLaunchContext>::adopt(
        G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(widget.get_display()->gobj())));
}

// Hands `uri` to the desktop's default application for it. Nothing waits for the launch and
// nothing is reported: a desktop without a handler simply does nothing.
void launchDefault(Gtk::Widget& widget, const std::string& uri) {
    g_app_info_launch_default_for_uri_async(uri.c_str(), launchContext(widget).get(), nullptr,
                                            nullptr, nullptr);
}

// Asks the desktop's file manager to show the file selected in its folder; a desktop without
// one opens the folder instead.
Task<void> showInFolder(std::string fileUri, std::string folderUri,
                        GObjectPtr<GAppLaunchContext> context) {
    // The parameters live by value in the coroutine frame, because the click handler that spawns
    // this returns long before it ends. A session bus that cannot be reached leaves bus empty and
    // goes straight to the folder fallback.
    GErrorPtr error;
    auto busResult = co_await gioCall([](GAsyncReadyCallback done, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, done, data);
    });
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(busResult.get(), error.out()));
    if (bus) {
        const char* uris[] = {fileUri.c_str(), nullptr};
        // ShowItems takes the array of URIs and a startup id, left empty here; the timeout of -1
        // asks for the default one.
        auto reply = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1",
                                   "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                   "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, done, data);
        });
        GErrorPtr callError;
        // A reply means the file manager took the request; its value is unused and released at
        // once. A failed call drops its error and falls through to opening the folder.
        if (GVariant* answer =
                g_dbus_connection_call_finish(bus.get(), reply.get(), callError.out())) {
            g_variant_unref(answer);
            co_return;
        }
    }
    // Reached when either the bus or the file manager call failed.
    g_app_info_launch_default_for_uri_async(folderUri.c_str(), context.get(), nullptr, nullptr,
                                            nullptr);
}

// Response handler of the app chooser dialog; `uri` is the string this handler owns. Any response
// but OK, such as cancelling or closing, only destroys the dialog.
void onAppChosen(GtkDialog* dialog, int response, gpointer uri) {
    if (response == GTK_RESPONSE_OK) {
        auto app =
            GObjectPtr<GAppInfo>::adopt(gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog)));
        if (app) {
            // A one-element list on the stack around the owned uri, in the form
            // g_app_info_launch_uris_async takes.
            GList uris{.data = uri, .next = nullptr, .prev = nullptr};
            auto context = GObjectPtr<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(
                gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(dialog)))));
            g_app_info_launch_uris_async(app.get(), &uris, context.get(), nullptr, nullptr,
                                         nullptr);
        }
    }
    // Destroying the dialog also ends this handler's connection, whose destroy notify frees `uri`.
    gtk_window_destroy(GTK_WINDOW(dialog));
}

}  // namespace

ShareRect shareAnchor(Gtk::Widget& widget) {
    auto* root = dynamic_cast<Gtk::Window*>(widget.get_root());
    // A widget that is not inside a Gtk::Window falls back to an origin from its own size.
    if (root == nullptr) {
        return shareOrigin(widget.get_width(), widget.get_height());
    }
    ShareRect inWindow = shareOrigin(root->get_width(), root->get_height());
    double x = inWindow.left;
    double y = inWindow.top;
    // If the translation fails, x and y keep the window coordinates they were given. Example: an
    // origin at (500, 400) in the window, over a widget placed at (200, 100), gives (300, 300) and
    // a 1×1 rectangle there.
    root->translate_coordinates(widget, inWindow.left, inWindow.top, x, y);
    return {.left = x, .top = y, .right = x + 1, .bottom = y + 1};
}

SharePopover::SharePopover(Gtk::Widget& parent, ShareRect anchor)
    : _column(Gtk::Orientation::VERTICAL, 2) {
    installStyleSheet("share_popover.css");
    add_css_class("share-popover");
    set_parent(parent);
    set_position(Gtk::PositionType::BOTTOM);
    // The anchor's doubles are truncated to whole pixels; the 1×1 anchor from shareAnchor stays
    // 1×1.
    Gdk::Rectangle rect(static_cast<int>(anchor.left), static_cast<int>(anchor.top),
                        static_cast<int>(anchor.right - anchor.left),
                        static_cast<int>(anchor.bottom - anchor.top));
    set_pointing_to(rect);
    set_child(_column);
    // Any way of closing, whether a choice, a click outside or Escape, ends the wait in run.
    signal_closed().connect([this] { _closed.complete(true); });
}

SharePopover::SharePopover(Gtk::Widget& parent, ShareRect anchor, std::string address,
                           const Lookup& t)
    : SharePopover(parent, anchor) {
    // Each lambda copies the address, so the actions keep their own after the constructor returns.
    addChoice("content_copy", t("ui_share_copy"),
              [this, address] { get_clipboard()->set_text(address); });
    addChoice("mail", t("ui_share_send_by_email"), [this, address] {
        // The address goes into the body: a subject line would be cut by many mail programs.
        GCharPtr body(g_uri_escape_string(address.c_str(), nullptr, FALSE));
        // With no reserved characters allowed and no UTF-8, every reserved or non-ASCII byte is
        // percent-encoded, so characters such as & or # cannot end the body early.
        launchDefault(*this, std::string("mailto:?body=") + body.get());
    });
    addChoice("open_in_new", t("ui_share_open_with"), [this, address] {
        // An address with no scheme is offered to the handlers of https.
        GCharPtr scheme(g_uri_parse_scheme(address.c_str()));
        std::string contentType =
            std::string("x-scheme-handler/") + (scheme ? scheme.get() : "https");
        openWith(Gio::File::create_for_uri(address), contentType);
    });
}

SharePopover::SharePopover(Gtk::Widget& parent, ShareRect anchor, std::filesystem::path file,
                           const Lookup& t)
    : SharePopover(parent, anchor) {
    auto gfile = Gio::File::create_for_path(file.string());
    addChoice("open_in_new", t("ui_share_open"),
              [this, gfile] { launchDefault(*this, gfile->get_uri()); });
    addChoice("folder_open", t("ui_share_show_in_folder"), [this, gfile] {
        auto parentFolder = gfile->get_parent();
        // Spawned rather than awaited: the popover pops down at once while the bus request runs on
        // with its own copies of the addresses and the context.
        spawn(showInFolder(gfile->get_uri(), parentFolder ? parentFolder->get_uri() : "",
                           launchContext(*this)),
              "show a file in its folder");
    });
    addChoice("content_copy", t("ui_share_copy"), [this, gfile] {
        // As a file for file managers, and as its path for text fields.
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_FILE);
        g_value_set_object(&value, gfile->gobj());
        gdk_clipboard_set_value(get_clipboard()->gobj(), &value);
        g_value_unset(&value);
    });
}

SharePopover::~SharePopover() {
    // Whoever waits for the popover is done with it now.
    _closed.complete(true);
    // Leaves the parent only while it still has one, so it never unparents twice.
    if (get_parent() != nullptr) {
        unparent();
    }
}

Task<void> SharePopover::run() {
    popup();
    co_await _closed;
}

// Builds a flat button from an icon and a left-aligned label, and gives assistive technologies the
// same text as its name.
void SharePopover::addChoice(const char* icon, const std::string& text,
                             std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("flat");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    content->append(*makeIcon(icon, 20));
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0.0F);
    content->append(*label);
    button->set_child(*content);
    setAccessibleLabel(*button, text);
    // The action runs first and the popover pops down after it; the action is moved into the
    // handler.
    button->signal_clicked().connect([this, action = std::move(action)] {
        action();
        popdown();
    });
    // Kept in order of addition for the choices accessor.
    _choices.push_back(button);
    _column.append(*button);
}

void SharePopover::openWith(Glib::RefPtr<Gio::File> file, const std::string& contentType) {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    // Modal and transient for the window when the popover sits in one; with no window the dialog
    // has no parent.
    GtkWidget* dialog = gtk_app_chooser_dialog_new_for_content_type(
        window ? window->gobj() : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        contentType.c_str());
    // The dialog outlives this popover; it owns the address it launches, and its handler's
    // destroy notify frees it.
    char* uri = g_strdup(file->get_uri().c_str());
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(onAppChosen), uri,
        [](gpointer data, GClosure*) { g_free(data); }, G_CONNECT_DEFAULT);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace quillfern
