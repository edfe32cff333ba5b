/*
 * Keeps each held key's last time stamp and kind until its release.
 */
#include "core/pressed_keys.h"

namespace quillfern {

KeyEventKind PressedKeys::press(std::uint32_t keycode, std::optional<std::uint32_t> time) {
    auto [found, added] = _down.try_emplace(keycode, Press{time, KeyEventKind::down});
    if (added) {
        return KeyEventKind::down;
    }
    Press& last = found->second;
    // A press at time 5 gives down, again at 5 still down, then at 6 repeat.
    if (!time || last.time != time) {
        last = Press{time, KeyEventKind::repeat};
    }
    return last.kind;
}

KeyEventKind PressedKeys::release(std::uint32_t keycode) {
    _down.erase(keycode);
    return KeyEventKind::up;
}

}  // namespace quillfern
