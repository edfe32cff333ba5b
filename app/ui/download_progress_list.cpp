/*
 * Shows one card per download key, kept both in a map and as children of this box, in the order of
 * their first update. update creates a card the first time it sees a key and refreshes it after
 * that; remove drops it. The box is visible only while at least one card is left. The list cannot
 * be targeted, so pointer events pass through to what lies beneath it.
 */
#include "ui/download_progress_list.h"

#include <glib.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include "async/g_char_ptr.h"
#include "ui/tool_button.h"

namespace quillfern {
namespace {

std::string sizeText(std::int64_t bytes) {
    // g_format_size gives a readable size string, copied into the returned std::string.
    GCharPtr text(g_format_size(static_cast<guint64>(bytes)));
    return text.get();
}

}  // namespace

struct DownloadProgressList::Card : public Gtk::Box {
    explicit Card(const std::string& name) : Gtk::Box(Gtk::Orientation::VERTICAL, 4) {
        add_css_class("download-card");
        text.set_xalign(0);
        text.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        text.set_max_width_chars(36);
        append(text);
        append(bar);
        // The bar is named after the download alone, because the label also carries the sizes.
        setAccessibleLabel(bar, name);
    }

    Gtk::Label text;
    Gtk::ProgressBar bar;
};

DownloadProgressList::DownloadProgressList() : Gtk::Box(Gtk::Orientation::VERTICAL, 6) {
    add_css_class("download-progress");
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::END);
    set_can_target(false);
    set_visible(false);
}

void DownloadProgressList::update(const std::string& key, const std::string& name,
                                  std::int64_t written, std::optional<std::int64_t> total) {
    auto found = _cards.find(key);
    if (found == _cards.end()) {
        auto* card = Gtk::make_managed<Card>(name);
        append(*card);
        found = _cards.emplace(key, card).first;
        set_visible(true);
    }
    Card& card = *found->second;
    // Example: 5 MB written of 10 MB gives 0.5. The fraction is capped at 1 if more is written
    // than the stated total. With no total, or a total of 0, each update pulses the bar.
    if (total && *total > 0) {
        card.text.set_text(name + " — " + sizeText(written) + " / " + sizeText(*total));
        card.bar.set_fraction(std::min(1.0, static_cast<double>(written) / *total));
    } else {
        card.text.set_text(name + " — " + sizeText(written));
        card.bar.pulse();
    }
}

void DownloadProgressList::remove(const std::string& key) {
    auto found = _cards.find(key);
    if (found == _cards.end()) {
        return;
    }
    // Qualified because this class's own remove(key) hides Gtk::Box::remove. Taking the managed
    // card out of the box frees it.
    Gtk::Box::remove(*found->second);
    _cards.erase(found);
    set_visible(!_cards.empty());
}

std::vector<std::string> DownloadProgressList::cardTexts() const {
    std::vector<std::string> texts;
    for (const auto* child = get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        // The cast holds because update is the only place that appends children, and each one is a
        // Card.
        texts.push_back(static_cast<const Card*>(child)->text.get_text());
    }
    return texts;
}

}  // namespace quillfern
