/*
 * Draws a modal question as an overlay. A full-size scrim box is the main child, and releasing a
 * click on it dismisses the question. The card, clamped and centred, is laid over it with the
 * title, the body, an optional entry and a ButtonRow. Both buttons and dismiss report through the
 * single Answer callback: a DialogAnswer with the button and field text, or nullopt for no answer.
 */
#include "ui/dialog_layer.h"

#include <gtkmm/gestureclick.h>

#include "ui/adw_widget.h"
#include "ui/button_row.h"

namespace quillfern {

namespace {
constexpr int kCardWidth = 400;
constexpr int kMargin = 16;
}  // namespace

DialogLayer::DialogLayer(const DialogRequest& request, Answer answer)
    : _answer(std::move(answer)),
      _scrim(Gtk::Orientation::VERTICAL),
      _card(Gtk::Orientation::VERTICAL, 16),
      _title(request.title),
      _body(request.body) {
    _scrim.add_css_class("modal-scrim");
    set_child(_scrim);
    auto outside = Gtk::GestureClick::create();
    outside->signal_released().connect([this](int, double, double) { dismiss(); });
    _scrim.add_controller(outside);

    _card.add_css_class("dialog-card");
    // Names the card for assistive technologies after the question's title.
    gtk_accessible_update_property(GTK_ACCESSIBLE(_card.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   request.title.c_str(), -1);

    _title.add_css_class("dialog-title");
    _title.set_wrap(true);
    _title.set_xalign(0.0F);
    _card.append(_title);
    _body.set_wrap(true);
    _body.set_xalign(0.0F);
    // An empty body is hidden so the card's 16 px spacing leaves no blank gap.
    _body.set_visible(!request.body.empty());
    _card.append(_body);

    if (request.field) {
        _field = Gtk::make_managed<Gtk::Entry>();
        _field->set_text(*request.field);
        _field->set_placeholder_text(request.fieldHint);
        // With no hint, the entry is named after the title instead.
        gtk_accessible_update_property(
            GTK_ACCESSIBLE(_field->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
            request.fieldHint.empty() ? request.title.c_str() : request.fieldHint.c_str(), -1);
        // The field has no submit action of its own: Return does not answer, the button does.
        _card.append(*_field);
    }

    auto* buttons = Gtk::make_managed<ButtonRow>();
    buttons->set_margin_top(8);
    // The plain button is optional and comes first, so the filled one is always last: at the row's
    // end, or at the bottom when stacked.
    if (!request.plainButton.empty()) {
        _plain = Gtk::make_managed<Gtk::Button>(request.plainButton);
        _plain->add_css_class("flat");
        _plain->add_css_class("pill");
        _plain->signal_clicked().connect([this] { answerWith(DialogButton::plain); });
        buttons->append(*_plain);
    }
    _filled = Gtk::make_managed<Gtk::Button>(request.filledButton);
    _filled->add_css_class("suggested-action");
    _filled->add_css_class("pill");
    _filled->signal_clicked().connect([this] { answerWith(DialogButton::filled); });
    buttons->append(*_filled);
    _card.append(*buttons);
    // As wide as the card would like, but never wider than the window leaves room for.
    auto* clamp = makeClamp(_card, kCardWidth);
    clamp->set_valign(Gtk::Align::CENTER);
    clamp->set_margin_start(kMargin);
    clamp->set_margin_end(kMargin);
    add_overlay(*clamp);
}

void DialogLayer::answerWith(DialogButton button) {
    // The text is empty when the dialog has no field.
    _answer(DialogAnswer{button, _field != nullptr ? std::string(_field->get_text()) : ""});
}

}  // namespace quillfern
