#include "ui/page_area.h"

namespace quillfern {

PageArea::PageArea(StartPage& startPage, ReaderPanel& readerPanel)
    : _startPage(startPage), _readerPanel(readerPanel) {
    set_vexpand(true);
    set_hexpand(true);
    _stack.set_transition_type(Gtk::StackTransitionType::NONE);
    _stack.add(_startPage, "start");
    set_child(_stack);
    _readerPanel.set_visible(false);
    add_overlay(_readerPanel);
}

PageArea::~PageArea() {
    dropView();
}

void PageArea::showPage(GtkWidget* view) {
    if (view == _view.get()) {
        return;
    }
    dropView();
    if (view == nullptr) {
        _startPage.set_visible(true);
        _stack.set_visible_child(_startPage);
        return;
    }
    _view = GObjectPtr<GtkWidget>::retain(view);
    gtk_widget_set_hexpand(view, TRUE);
    gtk_widget_set_vexpand(view, TRUE);
    gtk_stack_add_child(_stack.gobj(), view);
    gtk_stack_set_visible_child(_stack.gobj(), view);
    // A page the stack merely keeps out of sight is still in the accessibility tree, with its
    // old place on screen; hidden, it is not.
    _startPage.set_visible(false);
}

void PageArea::showReader(bool shown) {
    _readerPanel.set_visible(shown);
}

void PageArea::dropView() {
    if (!_view) {
        return;
    }
    if (gtk_widget_get_parent(_view.get()) == GTK_WIDGET(_stack.gobj())) {
        gtk_stack_remove(_stack.gobj(), _view.get());
    }
    _view.reset();
}

}  // namespace quillfern
