#pragma once

#include <glib-object.h>

#include <utility>

namespace quillfern {

// Sole owner of one reference to a GObject. Move-only; releases the reference when destroyed.
template <typename T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of its own to an object the caller only borrows.
    static GObjectPtr retain(T* object) {
        if (object != nullptr) {
            g_object_ref(object);
        }
        return GObjectPtr(object);
    }

    GObjectPtr(GObjectPtr&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            _object = std::exchange(other._object, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }
    T* release() { return std::exchange(_object, nullptr); }
    void reset() {
        if (_object != nullptr) {
            g_object_unref(std::exchange(_object, nullptr));
        }
    }

  private:
    explicit GObjectPtr(T* object) : _object(object) {}
    T* _object = nullptr;
};

}  // namespace quillfern
