/*
 * Tests iconOrigin, which reduces a web address to its lowercased scheme, host and non-default
 * port and yields empty text for anything that is not a web address. It also tests SiteIconCache,
 * which keeps icons by page and by origin. startLookup says whether the database should be asked
 * about a page. found records an answer, which may be no icon. icon prefers the page's own icon
 * and otherwise falls back to the icon found last for the page's origin. forget marks a page to be
 * asked again while its old icon stays shown.
 */
#include "core/site_icon_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace quillfern::test {
namespace {

using Cache = SiteIconCache<std::string>;

TEST(IconOrigin, IsSchemeHostAndPortOfAWebAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://Example.ORG/a/b?c#d", "https://example.org"},
        {"http://127.0.0.1:8080/page.html", "http://127.0.0.1:8080"},
        {"HTTPS://example.org:443/", "https://example.org"},
        {"file:///home/user/page.html", ""},
        {"about:blank", ""},
        {"not an address", ""},
        {"", ""},
    };
    for (const auto& [url, origin] : cases) {
        EXPECT_EQ(iconOrigin(url), origin) << url;
    }
}

TEST(SiteIconCache, AsksOncePerPageAndLetsAPageStandInForItsSite) {
    Cache cache;
    EXPECT_TRUE(cache.startLookup("https://a.example/one"));
    EXPECT_FALSE(cache.startLookup("https://a.example/one")) << "asked already, answer pending";
    EXPECT_FALSE(cache.startLookup("about:blank")) << "no web page, nothing to ask";
    EXPECT_EQ(cache.icon("https://a.example/one"), std::nullopt);

    cache.found("https://a.example/one", "A");
    EXPECT_EQ(cache.icon("https://a.example/one"), "A");
    // Another page of the site, whatever its own answer, shows the site's icon meanwhile.
    EXPECT_EQ(cache.icon("https://a.example/two"), "A");
    EXPECT_TRUE(cache.startLookup("https://a.example/two"));
    cache.found("https://a.example/two", std::nullopt);
    EXPECT_EQ(cache.icon("https://a.example/two"), "A");
    // found works without a prior startLookup, and its icon becomes the origin's fallback for
    // pages that have no icon of their own.
    cache.found("https://a.example/three", "B");
    EXPECT_EQ(cache.icon("https://a.example/two"), "B") << "the icon found last";
    EXPECT_EQ(cache.icon("https://a.example/one"), "A") << "a page's own icon comes first";
    // Other sites, schemes and ports are other origins.
    EXPECT_EQ(cache.icon("http://a.example/one"), std::nullopt);
    // The explicit port 8443 differs from the default, so it is a separate origin, while ":443" on
    // an https address is dropped by iconOrigin.
    EXPECT_EQ(cache.icon("https://a.example:8443/one"), std::nullopt);
    EXPECT_EQ(cache.icon("https://b.example/"), std::nullopt);
}

TEST(SiteIconCache, AChangedIconIsAskedForAgainAndTheOldOneShowsMeanwhile) {
    Cache cache;
    ASSERT_TRUE(cache.startLookup("https://a.example/"));
    cache.found("https://a.example/", "old");
    // A page with a recorded answer is not asked again until forget is called.
    EXPECT_FALSE(cache.startLookup("https://a.example/"));
    cache.forget("https://a.example/");
    EXPECT_EQ(cache.icon("https://a.example/"), "old");
    EXPECT_TRUE(cache.startLookup("https://a.example/"));
    EXPECT_FALSE(cache.startLookup("https://a.example/"));
    cache.found("https://a.example/", "new");
    EXPECT_EQ(cache.icon("https://a.example/"), "new");
    // Changed while the database was being asked: the answer on its way may be the old one.
    ASSERT_TRUE(cache.startLookup("https://b.example/"));
    // forget while a lookup is pending makes the answer that arrives afterwards not settle the
    // page, so startLookup allows another query.
    cache.forget("https://b.example/");
    cache.found("https://b.example/", std::nullopt);
    EXPECT_TRUE(cache.startLookup("https://b.example/"));
    // Forgetting a page never asked about changes nothing.
    cache.forget("https://c.example/");
    EXPECT_TRUE(cache.startLookup("https://c.example/"));
}

}  // namespace
}  // namespace quillfern::test
