/*
 * The timer's callback clears the stored source id before it marks expiry and cancels, so the
 * destructor only removes a timer that has not yet fired.
 */
#include "account/time_limit.h"

namespace quillfern {

TimeLimit::TimeLimit(std::chrono::milliseconds limit, GCancellable* cancellable)
    : _cancellable(cancellable),
      _source(g_timeout_add(static_cast<guint>(limit.count()), &TimeLimit::onExpired, this)) {}

TimeLimit::~TimeLimit() {
    if (_source != 0) {
        g_source_remove(_source);
    }
}

gboolean TimeLimit::onExpired(gpointer data) {
    auto* self = static_cast<TimeLimit*>(data);
    self->_source = 0;
    self->_expired = true;
    g_cancellable_cancel(self->_cancellable);
    return G_SOURCE_REMOVE;
}

}  // namespace quillfern
