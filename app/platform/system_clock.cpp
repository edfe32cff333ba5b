/*
 * Milliseconds since 1970, from GLib's microsecond real time.
 */
#include "platform/system_clock.h"

#include <glib.h>

namespace quillfern {

std::int64_t SystemClock::nowMs() const {
    return g_get_real_time() / G_TIME_SPAN_MILLISECOND;
}

}  // namespace quillfern
