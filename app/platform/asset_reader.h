#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillfern {

// The application has no asset of that name.
class MissingAsset : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The content of an asset compiled into the application, by its name in the source tree
// ("assets/localizations.json"). Throws MissingAsset.
std::string readAsset(std::string_view name);

}  // namespace quillfern
