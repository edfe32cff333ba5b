#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quillfern {

// The downloads running in the background, one card each with its name, the bytes so far and a
// progress bar; a card goes once its download ends. Hidden while nothing runs.
class DownloadProgressList : public Gtk::Box {
  public:
    DownloadProgressList();

    // Adds the download `key` shown as `name`, or moves its card on; `total` when the size is
    // known (the bar pulses otherwise).
    void update(const std::string& key, const std::string& name, std::int64_t written,
                std::optional<std::int64_t> total);
    void remove(const std::string& key);

    // For tests: the texts of the cards, in the order they appeared.
    std::vector<std::string> cardTexts() const;

  private:
    struct Card;

    std::map<std::string, Card*> _cards;
};

}  // namespace quillfern
