/*
 * Builds the window's flat, circular icon buttons and later changes their icon, tooltip and
 * accessible name. setToolIcon treats the child that tool set as a Gtk::Label, so it only works on
 * buttons made by tool.
 */
#include "ui/tool_button.h"

#include "ui/material_icon.h"

namespace quillfern {

namespace {
constexpr int kToolIconSize = 22;
}

Gtk::Button* tool(std::string_view icon, const std::string& text, std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*makeIcon(icon, kToolIconSize));
    button->add_css_class("flat");
    button->add_css_class("circular");
    button->add_css_class("tool");
    button->set_valign(Gtk::Align::CENTER);
    setToolText(*button, text);
    button->signal_clicked().connect(std::move(action));
    return button;
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   text.c_str(), -1);
}

void setToolIcon(Gtk::Button& button, std::string_view icon) {
    setIcon(*static_cast<Gtk::Label*>(button.get_child()), icon);
}

void setToolText(Gtk::Button& button, const std::string& text) {
    // The update is skipped when the tooltip already matches. Repeated calls, such as every
    // Toolbar::update, then leave the tooltip and the accessible label untouched.
    if (button.get_tooltip_text().raw() != text) {
        button.set_tooltip_text(text);
        setAccessibleLabel(button, text);
    }
}

}  // namespace quillfern
