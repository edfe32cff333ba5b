/*
 * Centres a 1-by-1 share anchor: 800 by 600 gives 400,300 to 401,301.
 */
#include "tools/share_origin.h"

namespace quillfern {

ShareRect shareOrigin(double width, double height) {
    double left = width / 2;
    double top = height / 2;
    return {.left = left, .top = top, .right = left + 1, .bottom = top + 1};
}

}  // namespace quillfern
