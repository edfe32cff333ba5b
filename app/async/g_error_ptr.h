#pragma once

#include <glib.h>

namespace quillfern {

// Owns a GError and frees it; pass `out()` to a C call that reports failures.
class GErrorPtr {
  public:
    GErrorPtr() = default;
    GErrorPtr(const GErrorPtr&) = delete;
    GErrorPtr& operator=(const GErrorPtr&) = delete;
    ~GErrorPtr() { g_clear_error(&_error); }

    GError** out() {
        g_clear_error(&_error);
        return &_error;
    }
    GError* get() const { return _error; }
    GError* operator->() const { return _error; }
    explicit operator bool() const { return _error != nullptr; }

  private:
    GError* _error = nullptr;
};

}  // namespace quillfern
