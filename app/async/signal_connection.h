#pragma once

#include <glib-object.h>

#include "async/g_object_ptr.h"

namespace quillfern {

// One GObject signal handler, disconnected when this object goes away. It keeps the instance
// alive, so that the handler's data (usually the owner of this connection) can never be
// reached by the instance after the owner is gone.
class SignalConnection {
  public:
    SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data)
        : _instance(GObjectPtr<GObject>::retain(G_OBJECT(instance))),
          _id(g_signal_connect(instance, signal, handler, data)) {}
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { g_signal_handler_disconnect(_instance.get(), _id); }

  private:
    GObjectPtr<GObject> _instance;
    gulong _id;
};

}  // namespace quillfern
