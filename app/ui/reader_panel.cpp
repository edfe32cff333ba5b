#include "ui/reader_panel.h"

#include <gtkmm/scrolledwindow.h>

#include "ui/adw_widget.h"
#include "ui/tool_button.h"

namespace quillfern {

namespace {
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
    _close = tool("close", "", std::move(close));
    header->append(*_close);
    append(*header);

    _text.add_css_class("reader-text");
    _text.set_selectable(true);
    _text.set_wrap(true);
    _text.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    _text.set_xalign(0.0F);
    _text.set_valign(Gtk::Align::START);
    _text.set_margin_top(24);
    _text.set_margin_bottom(48);
    _text.set_margin_start(24);
    _text.set_margin_end(24);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_child(*makeClamp(_text, kTextWidth));
    append(*scroller);
}

void ReaderPanel::update(const std::string& title, const std::string& closeText,
                         const std::string& text) {
    if (_title.get_text().raw() != title) {
        _title.set_text(title);
    }
    setToolText(*_close, closeText);
    if (_text.get_text().raw() != text) {
        _text.set_text(text);
    }
}

}  // namespace quillfern
