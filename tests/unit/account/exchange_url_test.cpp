/*
 * Checks acceptedExchangeUrl, which gives back the candidate address when it names exactly the web
 * sign-on exchange path on the configured origin, and nothing when any part differs. The cases fix
 * which spellings count as the same origin and which small changes to the path, port, user part or
 * fragment are refused.
 */
#include "account/exchange_url.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

const std::string productionOrigin = "https://account.quillfern.net";

struct ExchangeCase {
    std::string candidate;
    std::optional<std::string> accepted;  // the address as returned, or none
};

TEST(ExchangeUrlTest, OnlyTheExchangeEndpointOnTheServiceOriginIsAccepted) {
    const std::string exchange = "/api/account/web-sso/exchange";
    // From the expectations: an explicit :443 matches the portless https origin, and an uppercase
    // scheme comes back lowercased while the host keeps its case. An empty fragment passes but
    // "#frag" does not, and a trailing slash, a suffix or an uppercase path segment is refused.
    const std::vector<ExchangeCase> cases = {
        {"https://account.quillfern.net:443" + exchange + "?ticket=abc%2F1",
         "https://account.quillfern.net:443" + exchange + "?ticket=abc%2F1"},
        {"https://account.quillfern.net" + exchange + "?ticket=t",
         "https://account.quillfern.net" + exchange + "?ticket=t"},
        {"HTTPS://Account.Quillfern.NET" + exchange, "https://Account.Quillfern.NET" + exchange},
        {"https://account.quillfern.net" + exchange + "#",
         "https://account.quillfern.net" + exchange + "#"},
        {"https://evil.example" + exchange + "?ticket=t", std::nullopt},
        {"https://account.quillfern.net.evil.example" + exchange, std::nullopt},
        {"https://account.quillfern.net:8443" + exchange, std::nullopt},
        {"https://account.quillfern.net" + exchange + "-x", std::nullopt},
        {"https://account.quillfern.net" + exchange + "/", std::nullopt},
        {"https://account.quillfern.net/API/account/web-sso/exchange", std::nullopt},
        {"https://account.quillfern.net" + exchange + "#frag", std::nullopt},
        {"https://user@account.quillfern.net" + exchange, std::nullopt},
        {"https://user:pw@account.quillfern.net" + exchange, std::nullopt},
        {"http://account.quillfern.net" + exchange, std::nullopt},
        {"//account.quillfern.net" + exchange, std::nullopt},
        {exchange, std::nullopt},
        {"", std::nullopt},
        {"https://account.quillfern.net:99999" + exchange, std::nullopt},
        {"https://[::1" + exchange, std::nullopt},
    };
    for (const auto& [candidate, accepted] : cases) {
        // All cases share one test, so streaming the candidate names the failing one in the
        // output.
        EXPECT_EQ(acceptedExchangeUrl(candidate, productionOrigin), accepted) << candidate;
    }
}

TEST(ExchangeUrlTest, PortIsComparedWithTheConfiguredOrigin) {
    const std::string origin = "https://127.0.0.1:4443";
    const std::string url = "https://127.0.0.1:4443/api/account/web-sso/exchange?ticket=t";
    // Here the origin itself carries port 4443, so the portless address below, which means 443 for
    // https, differs and is refused.
    EXPECT_EQ(acceptedExchangeUrl(url, origin), url);
    EXPECT_EQ(acceptedExchangeUrl("https://127.0.0.1/api/account/web-sso/exchange", origin),
              std::nullopt);
}

}  // namespace
}  // namespace quillfern
