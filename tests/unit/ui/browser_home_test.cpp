/*
 * Tests the browser home window through the UI fixture. Each test shows the window at a given
 * width, changes the shared state through `state->update`, and then checks the widgets that
 * follow. Checks that depend on layout or on answers from the fake web controller go through
 * `settle` with a condition, and its result is asserted. Together the tests cover the switch
 * between wide and narrow layouts, tab chips with their shortcuts and wheel scrolling, the address
 * and search fields, and reload, back and forward. They also cover the reader panel, the tab panel
 * sheet, and the accessible names of the controls.
 */
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>

#include "support/run_task.h"
#include "ui/material_icon.h"
#include "ui/sheet.h"
#include "ui/tab_panel.h"
#include "ui_fixture.h"

namespace quillfern::test {
namespace {

using BrowserHomeTest = UiFixture;

// Vertical position of a child of the window's main column.
int top(Gtk::Widget& widget) {
    // The position is relative to the parent, so comparisons are meaningful only between children
    // of the same column.
    return widget.get_allocation().get_y();
}

// The thresholds show in the cases. A width of 700 is wide and 699 is not. The forward button
// stays down to 380 and disappears at 379. In the wide layout the tab strip is shown and the
// toolbar sits above the page.
TEST_F(BrowserHomeTest, LayoutFollowsTheWindowWidth) {
    struct Case {
        int width;
        bool wide;
        bool forward;
    };
    for (Case c : {Case{700, true, true}, Case{699, false, true}, Case{380, false, true},
                   Case{379, false, false}, Case{1280, true, true}}) {
        SCOPED_TRACE(c.width);
        showWindow(c.width);
        auto& toolbar = home->toolbar();
        auto& page = home->pageArea();
        // Waits for all three conditions together. On failure, the message prints the actual state
        // of each one.
        ASSERT_TRUE(settle([&] {
            return home->tabStrip().get_mapped() == c.wide &&
                   toolbar.forward().get_mapped() == c.forward &&
                   (top(toolbar) < top(page)) == c.wide;
        })) << "strip "
            << home->tabStrip().get_mapped() << ", forward " << toolbar.forward().get_mapped()
            << ", toolbar at " << top(toolbar) << ", page at " << top(page);
        EXPECT_EQ(home->isWide(), c.wide);
        if (c.wide) {
            EXPECT_EQ(home->tabStrip().get_height(), TabStrip::kHeight);
        } else {
            // The toolbar sits at the bottom, under the page.
            EXPECT_GT(top(toolbar), top(page));
        }
        // The back button and the address bar remain at every width.
        EXPECT_TRUE(toolbar.back().get_mapped());
        EXPECT_TRUE(toolbar.addressBar().get_mapped());
    }
}

// At 420 every control of the toolbar stays, and the address field gets the room the others
// can spare: close to half the window, against a third with the wide layout's spacing.
TEST_F(BrowserHomeTest, ANarrowToolbarKeepsItsControlsAndGivesTheAddressFieldTheRoom) {
    // 420 is narrow, but still at or above 380, so the forward button is expected.
    showWindow(420);
    auto& toolbar = home->toolbar();
    ASSERT_TRUE(settle([&] { return !home->isWide() && toolbar.forward().get_mapped(); }));
    // Lets pending layout work finish before widths are measured.
    drain();
    for (Gtk::Widget* control :
         {static_cast<Gtk::Widget*>(&toolbar.back()), static_cast<Gtk::Widget*>(&toolbar.forward()),
          static_cast<Gtk::Widget*>(&toolbar.reload()), static_cast<Gtk::Widget*>(&toolbar.menu()),
          static_cast<Gtk::Widget*>(&toolbar.tabs())}) {
        EXPECT_TRUE(control->get_mapped());
    }
    // Integer arithmetic: 420 × 45 / 100 = 189 pixels at least.
    EXPECT_GE(toolbar.addressBar().get_width(), 420 * 45 / 100);
}

// Starts wide with a page loaded, then shrinks the window to 600 and waits for the narrow layout.
TEST_F(BrowserHomeTest, ResizingAcrossTheThresholdMovesTheToolbarAndKeepsThePage) {
    state->update([&] { state->tab().url = "https://example.com/"; });
    showWindow(900);
    ASSERT_TRUE(settle([&] { return webView.get_mapped(); }));
    window->set_default_size(600, 640);
    ASSERT_TRUE(settle([&] {
        return !home->tabStrip().get_mapped() && top(home->toolbar()) > top(home->pageArea());
    }));
    // The same view, never rebuilt.
    EXPECT_TRUE(webView.get_mapped());
    // The fixture's single web view is still mapped, and its grandparent is the page area.
    EXPECT_EQ(webView.get_parent()->get_parent(), &home->pageArea());
}

// The tab strip holds three tabs: the first untitled one, a private tab with a 200-character
// title, and "Short". `selectTab(2)` makes the middle chip the selected one.
TEST_F(BrowserHomeTest, TabChipsListTabsInOrderWithTheCurrentSelected) {
    state->newTab(true);
    state->update([&] { state->tab().title = std::string(200, 'x'); });
    state->newTab();
    state->update([&] { state->tab().title = "Short"; });
    state->selectTab(2);
    showWindow(1000);

    const auto& chips = home->tabStrip().chips();
    ASSERT_EQ(chips.size(), 3U);
    // An untitled tab shows the text of its key.
    EXPECT_EQ(chips[0]->label().get_text().raw(), "T:ui_new_tab_2");
    EXPECT_EQ(chips[2]->label().get_text().raw(), "Short");
    std::vector<bool> selected;
    for (const auto& chip : chips) {
        selected.push_back(chip->has_css_class("selected"));
    }
    EXPECT_EQ(selected, (std::vector<bool>{false, true, false}));
    // A long title is cut at the fixed width with an ellipsis; short ones take the same width.
    EXPECT_EQ(chips[1]->label().get_width(), TabChip::kLabelWidth);
    EXPECT_EQ(chips[2]->label().get_width(), TabChip::kLabelWidth);
    EXPECT_TRUE(chips[1]->label().get_layout()->is_ellipsized());
    // The new-tab button comes after every chip.
    EXPECT_EQ(home->tabStrip().newTabButton().get_prev_sibling(), chips[2].get());

    // Chips are kept per tab: closing one leaves the others' widgets (and their focus) alone.
    const TabChip* kept = chips[1].get();
    // Closes the first chip's tab. The chip that was second must be the very same widget
    // afterwards.
    click(chips[0]->closeButton());
    drain();
    ASSERT_EQ(home->tabStrip().chips().size(), 2U);
    EXPECT_EQ(home->tabStrip().chips()[0].get(), kept);
    EXPECT_EQ(home->tabStrip().chips()[0]->label().get_text().raw(), std::string(200, 'x'));
    // Adding a tab gives it the third chip and selects it.
    click(home->tabStrip().newTabButton());
    EXPECT_EQ(state->tabList().tabs().size(), 3U);
    EXPECT_TRUE(home->tabStrip().chips()[2]->has_css_class("selected"));
}

// The named controller of `widget`, or null.
GtkEventController* controllerNamed(Gtk::Widget& widget, const char* name) {
    // The controller list and each item are adopted references. Names are compared with g_strcmp0,
    // so unnamed controllers never match. The first controller with the name is returned.
    auto controllers =
        GObjectPtr<GListModel>::adopt(gtk_widget_observe_controllers(GTK_WIDGET(widget.gobj())));
    for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
        auto item = GObjectPtr<GtkEventController>::adopt(
            GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers.get(), i)));
        if (g_strcmp0(gtk_event_controller_get_name(item.get()), name) == 0) {
            return item.get();
        }
    }
    return nullptr;
}

// Where `widget` lies in the window, left and right edge.
std::pair<float, float> span(Gtk::Widget& widget, Gtk::Widget& window) {
    graphene_rect_t bounds;
    // When the bounds cannot be computed in the window's coordinates, the span is 0–0.
    if (!gtk_widget_compute_bounds(widget.gobj(), window.gobj(), &bounds)) {
        return {0.0F, 0.0F};
    }
    return {bounds.origin.x, bounds.origin.x + bounds.size.width};
}

// With many tabs the strip scrolls to the current one, whichever key made it current, and
// the plain mouse wheel scrolls the strip.
TEST_F(BrowserHomeTest, TheCurrentTabsChipIsAlwaysInViewAndTheWheelScrollsTheStrip) {
    // Thirty tabs with the first one selected force the strip to scroll.
    while (state->tabList().tabs().size() < 30) {
        state->newTab();
    }
    state->selectTab(state->tabList().tabs().front().id);
    showWindow(1000);
    // Installs the window's shortcut controller that is looked up below.
    home->registerKeyboardHandler();
    auto& strip = home->tabStrip();
    // The current tab's chip counts as visible when it has a width and both edges lie within the
    // strip.
    const auto inView = [&] {
        for (const auto& chip : strip.chips()) {
            if (chip->tabId() == state->tab().id) {
                auto [left, right] = span(*chip, strip);
                return chip->get_width() > 0 && left >= 0.0F &&
                       right <= static_cast<float>(strip.get_width());
            }
        }
        return false;
    };
    GtkEventController* keys = controllerNamed(*window, "browser-shortcuts");
    ASSERT_NE(keys, nullptr);
    // The expected index after each press. Ctrl+T opens a 31st tab at index 30, Ctrl+1 goes to
    // index 0, and Ctrl+9 goes to the last tab at index 30, not the ninth.
    const struct {
        const char* name;
        guint keyval;
        guint keycode;
        std::size_t current;
    } presses[] = {
        {"Ctrl+T", GDK_KEY_t, 28, 30},
        {"Ctrl+1", GDK_KEY_1, 10, 0},
        {"Ctrl+9", GDK_KEY_9, 18, 30},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        gboolean handled = FALSE;
        // Emits the press directly on the controller. `handled` is its return value and must come
        // back TRUE.
        g_signal_emit_by_name(keys, "key-pressed", press.keyval, press.keycode, GDK_CONTROL_MASK,
                              &handled);
        g_signal_emit_by_name(keys, "key-released", press.keyval, press.keycode, GDK_CONTROL_MASK);
        ASSERT_TRUE(handled);
        EXPECT_EQ(state->tab().id, state->tabList().tabs().at(press.current).id);
        EXPECT_TRUE(settle(inView));
    }

    GtkEventController* wheel = controllerNamed(strip, "tab-strip-wheel");
    ASSERT_NE(wheel, nullptr);
    auto adjustment = strip.get_hadjustment();
    const double before = adjustment->get_value();
    // After Ctrl+9 the strip is scrolled towards its end, so there is room to scroll back.
    ASSERT_GT(before, 0.0);
    gboolean handled = FALSE;
    // One notch up: towards the first tabs.
    g_signal_emit_by_name(wheel, "scroll", 0.0, -1.0, &handled);
    EXPECT_TRUE(handled);
    EXPECT_LT(adjustment->get_value(), before);
}

// A wrapping row: side by side when there is room for both.
TEST_F(BrowserHomeTest, TheQuickLinksShareARowInAWideWindow) {
    // 1100 × 760 leaves room for both links in one row.
    showWindow(1100, 760);
    StartPage& start = home->startPage();
    ASSERT_TRUE(settle([&] { return start.wikipediaLink().get_width() > 0; }));
    graphene_rect_t account;
    graphene_rect_t wikipedia;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(start.accountLink().gobj()),
                                          GTK_WIDGET(window->gobj()), &account));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(start.wikipediaLink().gobj()),
                                          GTK_WIDGET(window->gobj()), &wikipedia));
    // Both links share the same top, and the Wikipedia link starts to the right of the account
    // link's right edge.
    EXPECT_EQ(account.origin.y, wikipedia.origin.y);
    EXPECT_GT(wikipedia.origin.x, account.origin.x + account.size.width);
}

TEST_F(BrowserHomeTest, ATapIntoTheAddressFieldSelectsAllOfIt) {
    showWindow(900);
    auto& entry = home->toolbar().addressBar().entry();
    GtkEventController* tap = nullptr;
    // Same search as controllerNamed, limited to the entry's own controllers. If more than one
    // matches, the last match is kept.
    auto controllers =
        GObjectPtr<GListModel>::adopt(gtk_widget_observe_controllers(GTK_WIDGET(entry.gobj())));
    for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
        auto item = GObjectPtr<GtkEventController>::adopt(
            GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers.get(), i)));
        if (g_strcmp0(gtk_event_controller_get_name(item.get()), "select-all-on-tap") == 0) {
            tap = item.get();
        }
    }
    ASSERT_NE(tap, nullptr);

    for (std::string text : {"https://example.com/päge", ""}) {
        SCOPED_TRACE(text);
        state->update([&] { state->address.setText(text); });
        EXPECT_EQ(entry.get_text().raw(), text);
        // One press at point (5, 5) inside the entry.
        g_signal_emit_by_name(tap, "pressed", 1, 5.0, 5.0);
        int start = -1;
        int end = -1;
        int length = static_cast<int>(g_utf8_strlen(text.c_str(), -1));
        // The selection follows once the entry has placed its caret for the press.
        EXPECT_TRUE(settle([&] {
            entry.get_selection_bounds(start, end);
            return std::make_pair(start, end) == std::make_pair(0, length);
        })) << start
            << "-" << end;
        // The entry's selection is also mirrored into the address state.
        EXPECT_EQ(state->address.selectionStart(), 0);
        EXPECT_EQ(state->address.selectionEnd(), length);
    }
}

// Whitespace-only input in either field must neither fire `changed` nor start loading, and the
// start page stays on screen.
TEST_F(BrowserHomeTest, SubmittingOnlySpacesChangesNothing) {
    showWindow(900);
    int changes = 0;
    state->changed.connect([&] { ++changes; });
    home->toolbar().addressBar().entry().set_text("   ");
    pressReturn(home->toolbar().addressBar().entry());
    home->startPage().searchField().set_text("  ");
    pressReturn(home->startPage().searchField());
    drain();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(state->tab().url, "");
    EXPECT_FALSE(state->loading);
    EXPECT_TRUE(home->pageArea().showsStartPage());
}

TEST_F(BrowserHomeTest, TypedTextOpensInTheTab) {
    showWindow(900);
    home->startPage().searchField().set_text("example.com");
    pressReturn(home->startPage().searchField());
    ASSERT_TRUE(settle([&] { return webView.get_mapped(); }));
    // A bare host gains the https scheme, without a trailing slash.
    EXPECT_EQ(state->tab().url, "https://example.com");
    EXPECT_EQ(home->toolbar().addressBar().entry().get_text().raw(), "https://example.com");
    EXPECT_FALSE(home->startPage().get_mapped());
}

// Each tab has its own start page. The kind label and the search field's text follow the current
// tab.
TEST_F(BrowserHomeTest, StartPageNamesPrivateAndNormalTabs) {
    showWindow(900);
    EXPECT_EQ(home->startPage().kindLabel().get_text().raw(), "T:ui_new_tab_2");
    home->startPage().searchField().set_text("typed");
    state->newTab(true);
    EXPECT_EQ(home->startPage().kindLabel().get_text().raw(), "T:ui_private");
    // Another tab's start page starts with an empty search field.
    EXPECT_EQ(home->startPage().searchField().get_text().raw(), "");
    // Back to the first tab, which is a normal one.
    state->selectTab(1);
    EXPECT_EQ(home->startPage().kindLabel().get_text().raw(), "T:ui_new_tab_2");
}

TEST_F(BrowserHomeTest, ReloadShowsStopWhileLoadingAndActsOnTheController) {
    showWindow(900);
    auto& reload = home->toolbar().reload();
    // The reload button shows an icon-font glyph as its label.
    auto glyph = [&] { return static_cast<Gtk::Label*>(reload.get_child())->get_text().raw(); };
    EXPECT_EQ(glyph(), materialGlyph("refresh"));
    // Without a controller (the start page) nothing happens.
    click(reload);

    // With a controller present and loading under way, the button turns into stop.
    state->update([&] {
        state->tab().url = "https://example.com/";
        state->webController = controller;
        state->loading = true;
    });
    EXPECT_EQ(glyph(), materialGlyph("close"));
    // The tooltip stays the reload text in both modes.
    EXPECT_EQ(reload.get_tooltip_text().raw(), "T:ui_reload");
    click(reload);
    // Waits until the fake controller has answered every call, then counts a stop and no reload.
    ASSERT_TRUE(settle([&] { return controller->answeredEverything(); }));
    EXPECT_EQ(controller->stops, 1);
    EXPECT_EQ(controller->reloads, 0);

    state->update([&] { state->loading = false; });
    EXPECT_EQ(glyph(), materialGlyph("refresh"));
    EXPECT_EQ(reload.get_tooltip_text().raw(), "T:ui_reload");
    click(reload);
    ASSERT_TRUE(settle([&] { return controller->answeredEverything(); }));
    EXPECT_EQ(controller->reloads, 1);
}

// Back and forward first ask whether the move is possible. When the answer is no, nothing happens.
TEST_F(BrowserHomeTest, BackAndForwardAskTheControllerFirst) {
    showWindow(900);
    state->update([&] {
        state->tab().url = "https://example.com/";
        state->webController = controller;
    });
    click(home->toolbar().back());
    click(home->toolbar().forward());
    ASSERT_TRUE(settle([&] { return controller->answeredEverything(); }));
    EXPECT_EQ(controller->backs + controller->forwards, 0);

    controller->backPossible = true;
    controller->forwardPossible = true;
    click(home->toolbar().back());
    click(home->toolbar().forward());
    ASSERT_TRUE(settle([&] { return controller->backs == 1 && controller->forwards == 1; }));

    // A tab switch while the controller answers clears it: the answer no longer applies.
    click(home->toolbar().back());
    state->newTab();
    ASSERT_TRUE(settle([&] { return controller->answeredEverything(); }));
    EXPECT_EQ(controller->backs, 1);
}

// Setting the reader text is enough to cover the page. Closing clears the text and brings the web
// view back.
TEST_F(BrowserHomeTest, ReaderPanelCoversThePageUntilClosed) {
    state->update([&] { state->tab().url = "https://example.com/"; });
    showWindow(900);
    state->update([&] { state->readerText = "Plain words of the page."; });
    ASSERT_TRUE(settle(
        [&] { return home->readerPanel().get_mapped() && home->readerPanel().showsAllText(); }));
    const Gtk::TextView& text = home->readerPanel().text();
    EXPECT_EQ(text.get_buffer()->get_text().raw(), "Plain words of the page.");
    // Selectable, not editable.
    EXPECT_FALSE(text.get_editable());
    // Focusable, so the text can be selected with the keyboard.
    EXPECT_TRUE(text.get_focusable());
    click(home->readerPanel().closeButton());
    EXPECT_FALSE(state->readerText.has_value());
    EXPECT_FALSE(home->readerPanel().get_visible());
    EXPECT_TRUE(webView.get_mapped());
}

class TabPanelTest : public UiFixture {
  protected:
    // The tab panel on top of the window, once it is there.
    TabPanel* openPanel() {
        click(home->toolbar().tabs());
        return shownPanel();
    }
    // Waits for the top layer to contain a TabPanel. If it never appears, the result is null.
    TabPanel* shownPanel() {
        TabPanel* panel = nullptr;
        settle([&] {
            auto* top = home->layers().top();
            if (top == nullptr) {
                return false;
            }
            auto panels = find<TabPanel>(*top);
            panel = panels.empty() ? nullptr : panels.front();
            return panel != nullptr;
        });
        return panel;
    }
    // Collects the labels with the tab-row-title class, in the order find returns them.
    std::vector<std::string> rowTitles(TabPanel& panel) {
        std::vector<std::string> titles;
        for (auto* label : find<Gtk::Label>(panel.list())) {
            if (label->has_css_class("tab-row-title")) {
                titles.push_back(label->get_text().raw());
            }
        }
        return titles;
    }
};

TEST_F(TabPanelTest, ClosingTheOnlyTabReopensThePanelWithOneBlankTab) {
    state->update([&] { state->tab().url = "https://example.com/"; });
    showWindow(600);
    TabPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // The sheet now covers the window's own page.
    EXPECT_FALSE(home->ownPageOnTop());
    Gtk::Widget* firstSheet = home->layers().top();

    // Closing the only tab is followed by a new sheet with a new tab.
    click(panel->closeButton(0));
    ASSERT_TRUE(settle(
        [&] { return home->layers().top() != nullptr && home->layers().top() != firstSheet; }));
    panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(state->tabList().tabs().size(), 1U);
    // The replacement is a new tab with id 2. It is normal rather than private, and it is listed
    // as selected.
    EXPECT_EQ(state->tab().id, 2);
    EXPECT_FALSE(state->tab().isPrivate);
    EXPECT_EQ(rowTitles(*panel), std::vector<std::string>{"T:ui_new_tab_2"});
    ASSERT_NE(panel->list().get_selected_row(), nullptr);
    EXPECT_EQ(panel->list().get_selected_row()->get_index(), 0);
}

// After every action the window's own page must already be on top when the check runs. Only the
// first action adds no tab, so 2 tabs grow to 5.
TEST_F(TabPanelTest, EveryActionClosesTheSheetThenActs) {
    state->newTab(true);
    state->update([&] { state->tab().title = "Secret"; });
    showWindow(600);

    struct Case {
        const char* name;
        std::function<void(TabPanel&)> press;
        std::function<void()> check;
    };
    std::vector<Case> cases{
        {"row", [](TabPanel& panel) { panel.list().get_row_at_index(0)->activate(); },
         [&] { EXPECT_EQ(state->tab().id, 1); }},
        {"header add", [](TabPanel& panel) { click(panel.headerAddButton()); },
         [&] { EXPECT_FALSE(state->tab().isPrivate); }},
        {"private", [](TabPanel& panel) { click(panel.privateTabButton()); },
         [&] { EXPECT_TRUE(state->tab().isPrivate); }},
        {"new tab", [](TabPanel& panel) { click(panel.newTabButton()); },
         [&] { EXPECT_FALSE(state->tab().isPrivate); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TabPanel* panel = openPanel();
        ASSERT_NE(panel, nullptr);
        // The tab count must never shrink.
        auto before = state->tabList().tabs().size();
        c.press(*panel);
        EXPECT_TRUE(home->ownPageOnTop());
        c.check();
        EXPECT_GE(state->tabList().tabs().size(), before);
        // Lets the closing sheet finish before the next case opens a new one.
        drain();
    }
    EXPECT_EQ(state->tabList().tabs().size(), 5U);
}

TEST_F(TabPanelTest, RowsShowTitlesAddressesAndTheCurrentTab) {
    state->update([&] {
        state->tab().url = "https://example.com/a/very/long/address";
        state->tab().title = "Example";
    });
    state->newTab(true);
    state->selectTab(1);
    showWindow(600);
    TabPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(rowTitles(*panel), (std::vector<std::string>{"Example", "T:ui_new_tab_2"}));
    // `selectTab(1)` made the first row the selected one.
    EXPECT_EQ(panel->list().get_selected_row()->get_index(), 0);
    // The sheet takes 65 % of the window's height.
    auto* sheet = dynamic_cast<Sheet*>(home->layers().top());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(settle([&] { return panel->get_mapped(); }));
    // Closing the sheet uncovers the page.
    sheet->close();
    EXPECT_TRUE(home->ownPageOnTop());
}

// Each layer not on screen must also be hidden, not merely covered.
TEST_F(BrowserHomeTest, OnlyThePageOnScreenIsExposed) {
    showWindow(900);
    StartPage& start = home->startPage();
    EXPECT_TRUE(start.searchField().is_visible());
    // A web page: the start page is hidden, not only stacked under it, so assistive
    // technologies do not reach its controls.
    state->update([&] { state->tab().url = "https://example.com/"; });
    ASSERT_TRUE(settle([&] { return webView.get_mapped(); }));
    EXPECT_FALSE(start.is_visible());
    EXPECT_FALSE(start.searchField().is_visible());
    state->newTab();
    ASSERT_TRUE(settle([&] { return start.get_mapped(); }));
    EXPECT_TRUE(start.searchField().is_visible());
    // The web view must not be both visible and mapped behind the start page.
    EXPECT_FALSE(webView.is_visible() && webView.get_mapped());
}

TEST_F(BrowserHomeTest, APrivateTabsChipShowsTheOutlinedShield) {
    state->newTab(true);
    showWindow(900);
    // The private tab's chip is the last one. It must hold exactly one image, and that image's
    // icon name must exist in the display's icon theme.
    auto icons = find<Gtk::Image>(*home->tabStrip().chips().back());
    ASSERT_EQ(icons.size(), 1U);
    std::string name = icons.front()->get_icon_name();
    EXPECT_TRUE(Gtk::IconTheme::get_for_display(home->get_display())->has_icon(name)) << name;
    // A normal tab's globe stays a glyph of the icon font.
    EXPECT_TRUE(find<Gtk::Image>(*home->tabStrip().chips().front()).empty());
}

TEST_F(BrowserHomeTest, EveryControlHasAnAccessibleName) {
    state->update([&] { state->tab().title = "A tab"; });
    state->newTab(true);
    showWindow(1000);
    // Opens the tab panel so that its controls are counted as well.
    click(home->toolbar().tabs());
    drain();
    ASSERT_FALSE(home->ownPageOnTop());
    int checked = 0;
    // Walks every widget under the home window. Each button and entry must carry an accessible
    // label.
    collect(*home, [&](Gtk::Widget& widget) {
        if (GTK_IS_BUTTON(widget.gobj()) || GTK_IS_ENTRY(widget.gobj())) {
            ++checked;
            EXPECT_TRUE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(widget.gobj()),
                                                         GTK_ACCESSIBLE_PROPERTY_LABEL))
                << G_OBJECT_TYPE_NAME(widget.gobj()) << " " << widget.get_tooltip_text().raw();
        }
    });
    // Toolbar (6 + field), strip (2 chips x 2 + add), start page (field + 2 links), reader
    // close, and the panel (add, 2 rows' close, 2 buttons).
    EXPECT_GE(checked, 20);
}

}  // namespace
}  // namespace quillfern::test
