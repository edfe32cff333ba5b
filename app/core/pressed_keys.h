#pragma once

#include <cstdint>
#include <set>

namespace quillfern {

// What a key event means for shortcuts: a new press, the same key still held, or a release.
enum class KeyEventKind { down, repeat, up };

// Tells a fresh press from the repeats of a held key. The toolkit reports auto-repeat as
// further presses without a release in between, so a press of a key that is already down is a
// repeat until that key is released.
class PressedKeys {
  public:
    KeyEventKind press(std::uint32_t keycode);
    KeyEventKind release(std::uint32_t keycode);
    // Forgets every key, for when releases can no longer arrive (the window lost the focus).
    void clear() { _down.clear(); }

  private:
    std::set<std::uint32_t> _down;
};

}  // namespace quillfern
