/*
 * Checks isSameWebOrigin over a table of address pairs, and asserts each result in both argument
 * orders so the relation has to be symmetric. Only http and https addresses with a host ever
 * match. Scheme and host compare without regard to case, a default port equals leaving it out, and
 * user info is ignored. Other schemes, empty text and addresses without a host never match, not
 * even themselves.
 */
#include "content/same_web_origin.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(SameWebOriginTest, MatchesOnlyWebAddressesOfOneSchemeHostAndPort) {
    const struct {
        const char* first;
        const char* second;
        // The expected answer, which must hold with the two addresses in either order.
        bool same;
    } cases[] = {
        {"http://127.0.0.1:8080/tab/1/0", "http://127.0.0.1:8080/tab/2/5?x#y", true},
        {"https://Example.COM/a", "https://example.com/b", true},
        {"https://example.com/", "https://example.com:443/", true},
        {"http://example.com", "http://example.com:80/page", true},
        {"HTTP://example.com/", "http://example.com/", true},
        {"http://example.com/", "https://example.com/", false},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
        {"https://example.com/", "https://www.example.com/", false},
        {"https://example.com/", "https://example.com.evil.test/", false},
        {"https://user@example.com/", "https://example.com/", true},
        {"about:blank", "about:blank", false},
        {"file:///tmp/a.html", "file:///tmp/b.html", false},
        {"data:text/html,a", "data:text/html,a", false},
        {"", "", false},
        {"not an address", "not an address", false},
        {"https://example.com/", "", false},
        {"http:///path", "http:///path", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSameWebOrigin(c.first, c.second), c.same) << c.first << " / " << c.second;
        // Swapping the arguments must give the same answer, so a comparison that works only one
        // way fails here.
        EXPECT_EQ(isSameWebOrigin(c.second, c.first), c.same) << c.second << " / " << c.first;
    }
}

}  // namespace
}  // namespace quillfern
