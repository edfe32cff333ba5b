#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "content/load_error.h"

namespace quillfern {

// What a tab shows when its page could not be loaded: in the interface language, what went
// wrong in plain words, the address asked for, and a link that tries it again.
struct FailedLoad {
    LoadError error;
    std::string address;
    // False when the computer has no network connection at all.
    bool networkAvailable = true;
};

// Failures that are no fault of the page (a stop, a newer load, a download) show nothing.
bool showsFailurePage(const LoadError& error);

// The page as HTML. It runs no script and loads nothing; every text in it is escaped.
std::string failedLoadPage(const FailedLoad& failure,
                           const std::function<std::string(std::string_view)>& t);

}  // namespace quillfern
