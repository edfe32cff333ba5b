/*
 * Checks that isNavigationAllowed accepts only http and https addresses, in any letter case. It
 * rejects empty input, every other scheme, a look-alike scheme, a leading space and a
 * scheme-relative address.
 */
#include "content/navigation_policy.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(NavigationPolicyTest, FollowsOnlyWebAddresses) {
    const struct {
        const char* uri;
        bool allowed;
    } cases[] = {
        {"http://example.com/", true},
        {"https://example.com/a?b#c", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"HtTp://example.com", true},
        {"", false},
        {"about:blank", false},
        {"data:text/html,<p>x</p>", false},
        {"blob:https://example.com/1234", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"tel:+441234567890", false},
        {"zoommtg://join", false},
        {"https-evil://example.com", false},
        {" https://example.com", false},
        {"//example.com/path", false},
    };
    for (const auto& c : cases) {
        // The address is streamed so that a failing row names itself.
        EXPECT_EQ(isNavigationAllowed(c.uri), c.allowed) << c.uri;
    }
}

}  // namespace
}  // namespace quillfern
