#pragma once

#include <string>
#include <vector>

#include "core/notices.h"

namespace quillfern::test {

// Keeps every notice shown, in order.
class RecordingNotices : public Notices {
  public:
    std::vector<std::string> shown;
    void notice(std::string text) override { shown.push_back(std::move(text)); }
};

}  // namespace quillfern::test
