#pragma once

namespace quillfern {

// A rectangle in a window's logical coordinates.
struct ShareRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// Where the share sheet points for a window (or page) of that logical size: a 1 by 1 rectangle
// whose top-left corner is the window's centre.
ShareRect shareOrigin(double width, double height);

}  // namespace quillfern
