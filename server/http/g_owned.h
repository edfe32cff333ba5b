/*
 * Holds GObject references in std::unique_ptr and unrefs them on destruction: takeRef adopts a
 * reference already owned, addRef takes a new one first.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace quillfern::server {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference of a GObject.
template <typename T>
using GOwned = std::unique_ptr<T, GObjectUnref>;

template <typename T>
GOwned<T> takeRef(T* object) {
    return GOwned<T>(object);
}

template <typename T>
GOwned<T> addRef(T* object) {
    return GOwned<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace quillfern::server
