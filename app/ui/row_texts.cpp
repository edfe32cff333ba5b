/*
 * Builds the title and optional subtitle column of a list row; the labels are managed, so
 * whichever row takes the box owns them.
 */
#include "ui/row_texts.h"

namespace quillfern {

Gtk::Box* makeRowTexts(const std::string& title, Gtk::Label** subtitle, const char* subtitleClass) {
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_hexpand(true);
    texts->set_valign(Gtk::Align::CENTER);
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
    titleLabel->set_xalign(0.0F);
    titleLabel->set_wrap(true);
    texts->append(*titleLabel);
    // With a null `subtitle` no second label is made and `subtitleClass` goes unused.
    if (subtitle != nullptr) {
        *subtitle = Gtk::make_managed<Gtk::Label>();
        (*subtitle)->add_css_class(subtitleClass);
        (*subtitle)->set_xalign(0.0F);
        texts->append(**subtitle);
    }
    return texts;
}

}  // namespace quillfern
