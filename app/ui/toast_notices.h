#pragma once

#include <adwaita.h>

#include "core/notices.h"

namespace quillfern {

// Shows the window's notices as toasts of an AdwToastOverlay; the overlay queues them, so one
// follows another.
class ToastNotices : public Notices {
  public:
    // `overlay` belongs to the window and outlives this object.
    explicit ToastNotices(AdwToastOverlay* overlay) : _overlay(overlay) {}

    void notice(std::string text) override;

  private:
    AdwToastOverlay* _overlay;
};

}  // namespace quillfern
