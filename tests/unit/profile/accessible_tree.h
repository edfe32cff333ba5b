#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillfern::test {

// One object as an assistive technology sees it over AT-SPI.
struct AccessibleNode {
    unsigned role = 0;  // AtspiRole
    std::string text;   // what its text interface gives, empty without one
};

// AT-SPI's role of a password field (ATSPI_ROLE_PASSWORD_TEXT).
constexpr unsigned atspiPasswordTextRole = 40;

// Reads every accessible object of this process from the accessibility bus, as a screen reader
// would: from a thread of its own, while the main loop (which answers) keeps running. None when
// the accessibility bus cannot be reached.
std::optional<std::vector<AccessibleNode>> readOwnAccessibleTree();

}  // namespace quillfern::test
