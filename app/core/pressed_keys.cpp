#include "core/pressed_keys.h"

namespace quillfern {

KeyEventKind PressedKeys::press(std::uint32_t keycode) {
    return _down.insert(keycode).second ? KeyEventKind::down : KeyEventKind::repeat;
}

KeyEventKind PressedKeys::release(std::uint32_t keycode) {
    _down.erase(keycode);
    return KeyEventKind::up;
}

}  // namespace quillfern
