#include "ui/piecewise_text_fill.h"

#include <gtkmm/texttagtable.h>

namespace quillfern {
namespace {

// Bytes inserted in one frame: a few milliseconds of work, and a megabyte in about 16 frames.
constexpr std::size_t kPieceBytes = 64 * 1024;
// The reading column's line height, in multiples of the font size. Text views take it from a
// tag, not from the style sheet.
constexpr double kLineHeight = 1.55;

bool startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

}  // namespace

PiecewiseTextFill::PiecewiseTextFill(Gtk::TextView& view) : _view(view) {
    _lines = Gtk::TextTag::create();
    g_object_set(_lines->gobj(), "line-height", static_cast<float>(kLineHeight), nullptr);
    _view.get_buffer()->get_tag_table()->add(_lines);
}

PiecewiseTextFill::~PiecewiseTextFill() {
    stopTicking();
}

void PiecewiseTextFill::show(const std::string& text) {
    if (text == _text) {
        return;
    }
    stopTicking();
    _text = text;
    _filled = 0;
    _view.get_buffer()->set_text("");
    appendPiece();
    if (!complete()) {
        _tick = gtk_widget_add_tick_callback(GTK_WIDGET(_view.gobj()), &PiecewiseTextFill::onTick,
                                             this, nullptr);
    }
}

gboolean PiecewiseTextFill::onTick(GtkWidget*, GdkFrameClock*, gpointer self) {
    auto* fill = static_cast<PiecewiseTextFill*>(self);
    fill->appendPiece();
    if (!fill->complete()) {
        return G_SOURCE_CONTINUE;
    }
    fill->_tick = 0;
    return G_SOURCE_REMOVE;
}

void PiecewiseTextFill::appendPiece() {
    std::size_t end = std::min(_text.size(), _filled + kPieceBytes);
    if (end < _text.size()) {
        auto lineEnd = _text.rfind('\n', end - 1);
        if (lineEnd != std::string::npos && lineEnd >= _filled) {
            end = lineEnd + 1;
        }
        while (end > _filled + 1 && !startsCharacter(_text[end])) {
            --end;
        }
    }
    auto buffer = _view.get_buffer();
    auto at = buffer->end();
    buffer->insert_with_tag(at, _text.data() + _filled, _text.data() + end, _lines);
    _filled = end;
}

void PiecewiseTextFill::stopTicking() {
    if (_tick != 0) {
        gtk_widget_remove_tick_callback(GTK_WIDGET(_view.gobj()), _tick);
        _tick = 0;
    }
}

}  // namespace quillfern
