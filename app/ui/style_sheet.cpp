/*
 * Installs a named sheet from the assets as an application-priority CSS provider on the default
 * display. It remembers each display and name pair, so a repeat call returns before anything is
 * loaded.
 */
#include "ui/style_sheet.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <set>
#include <string>
#include <utility>

#include "platform/asset_reader.h"

namespace quillfern {

void installStyleSheet(std::string_view name) {
    static std::set<std::pair<GdkDisplay*, std::string>, std::less<>> installed;
    const auto display = Gdk::Display::get_default();
    // emplace reports false for a pair already in the set.
    if (!installed.emplace(display->gobj(), std::string(name)).second) {
        return;
    }
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(readAsset("styles/" + std::string(name)));
    Gtk::StyleContext::add_provider_for_display(display, provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace quillfern
