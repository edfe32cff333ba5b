#include "core/external_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillfern {
namespace {

// "https://a.example/" followed by path characters up to `length` UTF-16 code units.
std::string addressOfLength(std::size_t length, const std::string& filler = "a") {
    std::string address = "https://a.example/";
    while (address.size() < length) {
        address += filler;
    }
    return address;
}

TEST(ExternalAddress, OnlyPlainWebAddressesAreAccepted) {
    struct Case {
        std::string text;
        std::optional<std::string> opened;
    };
    const Case cases[] = {
        {"https://example.com/path?q=1#top", "https://example.com/path?q=1#top"},
        {"http://example.com:8080/", "http://example.com:8080/"},
        // The scheme is compared and written in lower case.
        {"HTTPS://Example.com/A", "https://Example.com/A"},
        {"HtTp://example.com/", "http://example.com/"},
        // The normal form drops the scheme's default port and gives an empty path its "/".
        {"https://example.com:443", "https://example.com/"},
        {"http://example.com", "http://example.com/"},
        // Escapes stay as they are: "%2F" inside a segment is not a "/".
        {"https://example.com/a%2Fb?x=%26", "https://example.com/a%2Fb?x=%26"},
        {"https://[::1]:8443/x", "https://[::1]:8443/x"},
        {"http://[2001:db8::7]/", "http://[2001:db8::7]/"},
        {"https://127.0.0.1:3000/", "https://127.0.0.1:3000/"},
        {"file:///etc/passwd", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"MAILTO:someone@example.com", std::nullopt},
        {"ftp://example.com/", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"https://user@example.com/", std::nullopt},
        {"https://user:secret@example.com/", std::nullopt},
        {"https://example.org@example.com/", std::nullopt},
        {"https://@example.com/", std::nullopt},
        {"http:///path", std::nullopt},
        {"http:example.com", std::nullopt},
        {"example.com", std::nullopt},
        {"", std::nullopt},
        {"https://exa mple.com:port/", std::nullopt},
        {"http://[::1/", std::nullopt},
        {std::string("https://a.example/\0@evil.example/", 33), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(acceptedExternalAddress(c.text), c.opened);
    }
}

TEST(ExternalAddress, LengthLimitCountsUtf16CodeUnits) {
    EXPECT_EQ(acceptedExternalAddress(addressOfLength(4096)), addressOfLength(4096));
    EXPECT_EQ(acceptedExternalAddress(addressOfLength(4097)), std::nullopt);

    // "😀" is four bytes of UTF-8 but two code units: far more than 4096 bytes, exactly 4096
    // code units.
    std::string emoji = "https://a.example/#";
    for (int i = 0; i < 2038; ++i) {
        emoji += "\xF0\x9F\x98\x80";
    }
    emoji += "a";
    EXPECT_TRUE(acceptedExternalAddress(emoji).has_value());
    EXPECT_EQ(acceptedExternalAddress(emoji + "b"), std::nullopt);
}

}  // namespace
}  // namespace quillfern
