/*
 * Builds the reader panel once: a header of title and close button over a scrolled, clamped,
 * read-only text view. `update` changes only what differs: the title and its accessible label, the
 * close text, and the body, which `PiecewiseTextFill` ignores when unchanged.
 */
#include "ui/reader_panel.h"

#include <gtkmm/scrolledwindow.h>

#include "ui/adw_widget.h"
#include "ui/tool_button.h"

namespace quillfern {

namespace {
// The widest the text column grows, passed to the clamp.
constexpr int kTextWidth = 760;
}

ReaderPanel::ReaderPanel(std::function<void()> close) : Gtk::Box(Gtk::Orientation::VERTICAL) {
    add_css_class("reader-panel");

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    header->add_css_class("reader-header");
    _title.add_css_class("reader-title");
    _title.set_hexpand(true);
    _title.set_xalign(0.0F);
    header->append(_title);
    // Empty text for now; `update` sets the close button's words.
    _close = tool("close", "", std::move(close));
    header->append(*_close);
    append(*header);

    // Read-only but selectable, as a page's text is.
    _text.add_css_class("reader-text");
    _text.set_editable(false);
    _text.set_cursor_visible(false);
    _text.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    _text.set_top_margin(24);
    _text.set_bottom_margin(48);
    _text.set_left_margin(24);
    _text.set_right_margin(24);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    // The text view scrolls itself, so that it lays out only what is in sight.
    scroller->set_child(*makeScrollableClamp(_text, kTextWidth));
    append(*scroller);
}

void ReaderPanel::update(const std::string& title, const std::string& closeText,
                         const std::string& text) {
    if (_title.get_text().raw() != title) {
        _title.set_text(title);
        // The text view takes the title as its accessible name, so the reading area is announced
        // by the page's title.
        gtk_accessible_update_property(GTK_ACCESSIBLE(_text.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       title.c_str(), -1);
    }
    setToolText(*_close, closeText);
    // A new text restarts the fill from the top, cancelling any fill still ticking.
    _fill.show(text);
}

}  // namespace quillfern
