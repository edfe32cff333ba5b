#pragma once

#include <webkit/webkit.h>

#include <utility>

namespace quillfern {

// Owns one reference to a compiled content-blocker rule list (a boxed, reference-counted
// WebKit type). Copies share the list.
class ContentFilter {
  public:
    ContentFilter() = default;
    // Takes over a reference the caller owns.
    static ContentFilter adopt(WebKitUserContentFilter* filter) { return ContentFilter(filter); }

    ContentFilter(const ContentFilter& other) : _filter(other._filter) {
        if (_filter != nullptr) {
            webkit_user_content_filter_ref(_filter);
        }
    }
    ContentFilter(ContentFilter&& other) noexcept
        : _filter(std::exchange(other._filter, nullptr)) {}
    ContentFilter& operator=(ContentFilter other) noexcept {
        std::swap(_filter, other._filter);
        return *this;
    }
    ~ContentFilter() {
        if (_filter != nullptr) {
            webkit_user_content_filter_unref(_filter);
        }
    }

    WebKitUserContentFilter* get() const { return _filter; }
    explicit operator bool() const { return _filter != nullptr; }

  private:
    explicit ContentFilter(WebKitUserContentFilter* filter) : _filter(filter) {}
    WebKitUserContentFilter* _filter = nullptr;
};

}  // namespace quillfern
