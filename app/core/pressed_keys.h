#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace quillfern {

// What a key event means for shortcuts: a new press, the same key still held, or a release.
enum class KeyEventKind { down, repeat, up };

// Tells a fresh press from the repeats of a held key. The toolkit reports auto-repeat as
// further presses without a release in between, so a press of a key that is already down is a
// repeat until that key is released.
class PressedKeys {
  public:
    // `time` is the event's time stamp, when known. The web view hands the keys its page left
    // alone back to the window, so one press may be seen twice: the second sighting, with the
    // same time, is that press again and keeps its kind.
    KeyEventKind press(std::uint32_t keycode, std::optional<std::uint32_t> time = std::nullopt);
    KeyEventKind release(std::uint32_t keycode);
    // Forgets every key, for when releases can no longer arrive (the window lost the focus).
    void clear() { _down.clear(); }

  private:
    struct Press {
        std::optional<std::uint32_t> time;
        KeyEventKind kind;
    };
    std::map<std::uint32_t, Press> _down;
};

}  // namespace quillfern
