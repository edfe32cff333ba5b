#pragma once

#include <string>

namespace quillfern {

// The window's one way of showing a short message: a transient bar at the bottom of the
// window. Messages issued while one is showing follow it in turn.
class Notices {
  public:
    virtual ~Notices() = default;
    // Does nothing once the window is no longer shown.
    virtual void notice(std::string text) = 0;
};

}  // namespace quillfern
