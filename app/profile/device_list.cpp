/*
 * Builds the device sheet's content: a vertical box holding a scroller around a list that cannot
 * be selected. Each device's JSON becomes one row with a title line from platformText and a second
 * line that is shown only for the current device. The row's accessible label joins both lines,
 * because assistive technologies read that label rather than the row's two labels.
 */
#include "profile/device_list.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace quillfern {

DeviceList::DeviceList(const std::vector<nlohmann::ordered_json>& devices,
                       const std::string& currentText)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
    _list.add_css_class("device-list");
    _list.set_selection_mode(Gtk::SelectionMode::NONE);
    for (const auto& device : devices) {
        auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
        row->set_activatable(false);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        texts->add_css_class("device-row");
        std::string title = platformText(device);
        auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
        titleLabel->set_xalign(0.0F);
        titleLabel->set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(*titleLabel);
        auto current = device.find("current");
        // Only a JSON boolean true marks the current device; a string "true" or the number 1
        // leaves the row unmarked.
        bool isCurrent = current != device.end() && current->is_boolean() && current->get<bool>();
        // Every row gets the subtitle label, hidden and empty unless it marks the current device,
        // so that all rows have the same two children.
        auto* subtitle = Gtk::make_managed<Gtk::Label>(isCurrent ? currentText : "");
        subtitle->add_css_class("device-row-subtitle");
        subtitle->set_xalign(0.0F);
        subtitle->set_visible(isCurrent);
        texts->append(*subtitle);
        row->set_child(*texts);
        // A title "X" with currentText "this device" gives the label "X, this device"; other rows
        // are named by their title alone.
        std::string name = isCurrent ? title + ", " + currentText : title;
        gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       name.c_str(), -1);
        _list.append(*row);
    }
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // The list never scrolls sideways. It asks for its natural height and expands vertically,
    // scrolling only once the rows no longer fit.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_propagate_natural_height(true);
    scroller->set_vexpand(true);
    scroller->set_child(_list);
    append(*scroller);
}

std::string DeviceList::platformText(const nlohmann::ordered_json& device) {
    auto platform = device.find("platform");
    // A missing "platform" key and a JSON null both give an empty title.
    if (platform == device.end() || platform->is_null()) {
        return "";
    }
    // A number such as 3 becomes "3", and an object or array becomes its compact JSON text.
    return platform->is_string() ? platform->get<std::string>() : platform->dump();
}

}  // namespace quillfern
