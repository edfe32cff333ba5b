/*
 * Pins down resolveAddress, which turns text typed into the address bar into exactly one address
 * to open. Typed http(s) addresses are trimmed and normalised, loopback hosts with a port get
 * http, bare domains and other texts taken as addresses get https prepended, and anything else
 * becomes a search on the named engine. encodeSearchQuery is checked on its own for the query
 * encoding. Invalid UTF-8, NUL bytes and inputs millions of characters long must still give a
 * non-empty, valid UTF-8 result without throwing.
 */
#include "core/address_resolver.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

using namespace quillfern;

namespace {

struct Case {
    std::string typed;
    std::string expected;
};

// The query prefixes that the expected search addresses are built from.
const std::string google = "https://www.google.com/search?q=";
const std::string bing = "https://www.bing.com/search?q=";

}  // namespace

TEST(ResolveAddress, GivesOneAddressForEveryKindOfText) {
    // Each typed text is paired with exactly the address it must resolve to.
    const Case cases[] = {
        // Nothing to open.
        {"", ""},
        {"   \t\n ", ""},
        {"\xE3\x80\x80", ""},  // an ideographic space only
        // Loopback with a port, full-width colon and surrounding spaces.
        {"  localhost\xEF\xBC\x9A"
         "3000/app ",
         "http://localhost:3000/app"},
        {"localhost:3000", "http://localhost:3000"},
        {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"127.0.0.1", "https://127.0.0.1"},
        {"localhost", google + "localhost"},
        {"LOCALHOST:3000", google + "LOCALHOST%3A3000"},
        // Typed http(s) addresses come back normalised, scheme and host in lower case.
        {"HTTPS://Example.COM/Path/To?Q=A#F", "https://example.com/Path/To?Q=A#F"},
        {"http://example.com", "http://example.com"},
        {"https://example.com:8443/a", "https://example.com:8443/a"},
        {"http://example.com:80/", "http://example.com:80/"},
        {"https://example.com/a b", "https://example.com/a%20b"},
        {"https://example.com/%7euser/./x", "https://example.com/~user/x"},
        // Escapes keep their meaning: an escaped separator stays escaped.
        {"https://example.com/a%2Fb", "https://example.com/a%2Fb"},
        {"https://t.example/translate?u=https%3A%2F%2Fa.example%2Fp%3Fq%3D1%26r%3D2%23s",
         "https://t.example/translate?u=https%3A%2F%2Fa.example%2Fp%3Fq%3D1%26r%3D2%23s"},
        {"https://example.com/a/../b?x=100%25", "https://example.com/b?x=100%25"},
        {"http://MÜNCHEN.de/straße", "http://xn--mnchen-3ya.de/stra%C3%9Fe"},
        {"http://[FE80::1]:8080/", "http://[fe80::1]:8080/"},
        {"https://user@example.com/", "https://user@example.com/"},
        // Other schemes, and http without a host, get no special treatment.
        {"file:///etc/hosts.txt", "https://file:///etc/hosts.txt"},
        {"file:///etc/hosts", google + "file%3A%2F%2F%2Fetc%2Fhosts"},
        {"https://", google + "https%3A%2F%2F"},
        {"http:example.com", "https://http:example.com"},
        {"http://example.com:99999/", "https://http://example.com:99999/"},
        // A host with a space is no server name; the whole text is searched for.
        {"http://ex ample.com", google + "http%3A%2F%2Fex+ample.com"},
        // Bare domains.
        {"example.com", "https://example.com"},
        {"example.com/a path", google + "example.com%2Fa+path"},
        {"3.14", "https://3.14"},
        {".hidden", google + ".hidden"},
        {"münchen.de", "https://münchen.de"},
        // Searches: spaces as "+", everything else not unreserved as upper-case %XX bytes.
        {"cats & dogs", google + "cats+%26+dogs"},
        {"a-b.c_d~e", "https://a-b.c_d~e"},
        {"grüße", google + "gr%C3%BC%C3%9Fe"},
        {"日本 語", google + "%E6%97%A5%E6%9C%AC+%E8%AA%9E"},
        {"what is 2+2?", google + "what+is+2%2B2%3F"},
    };
    for (const Case& c : cases) {
        // Every case passes "Google"; the Bing test shows that any name other than the exact
        // "Bing" also gives Google.
        EXPECT_EQ(resolveAddress(c.typed, "Google"), c.expected) << "typed: " << c.typed;
    }
}

TEST(ResolveAddress, OnlyTheExactNameBingSelectsBing) {
    EXPECT_EQ(resolveAddress("cats", "Bing"), bing + "cats");
    // The match is case-sensitive, so "bing" in lower case and an empty name both fall back to
    // Google.
    EXPECT_EQ(resolveAddress("cats", "bing"), google + "cats");
    EXPECT_EQ(resolveAddress("cats", ""), google + "cats");
}

TEST(ResolveAddress, NeverThrowsAndAlwaysGivesValidUtf8) {
    // Malformed UTF-8, a NUL inside the text, control bytes, a truncated multi-byte sequence and
    // very long inputs.
    const std::string awkward[] = {
        std::string("\xFF\xFE.com"),
        std::string("http://a.com/\xFF"),
        std::string("http://\xC3.com/"),
        std::string("exa\0mple.com", 12),
        std::string("a\x01\x02.b"),
        std::string("\xEF\xBC"),  // a cut-off full-width colon
        std::string(5'000'000, 'x') + ".com",
        "http://" + std::string(1'000'000, 'a') + ".com/",
        std::string(100'000, ' ') + "search me",
    };
    for (const std::string& typed : awkward) {
        std::string resolved;
        // The assignment sits inside ASSERT_NO_THROW, so a throw fails this input instead of
        // ending the test run.
        ASSERT_NO_THROW(resolved = resolveAddress(typed, "Google"));
        // Even text that is mostly spaces must produce some address.
        EXPECT_FALSE(resolved.empty());
        // The whole result is validated, so invalid input bytes copied through unchanged would
        // fail.
        EXPECT_TRUE(g_utf8_validate(resolved.data(), static_cast<gssize>(resolved.size()), nullptr))
            << "typed " << typed.substr(0, 40);
    }
}

TEST(EncodeSearchQuery, KeepsUnreservedAndEncodesEveryOtherByte) {
    EXPECT_EQ(encodeSearchQuery("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(encodeSearchQuery(" "), "+");
    // Every reserved character, and % itself, is encoded with upper-case hex digits.
    EXPECT_EQ(encodeSearchQuery("/?#[]@!$&'()*+,;=%"),
              "%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%25");
    EXPECT_EQ(encodeSearchQuery("\t\n"), "%09%0A");
    // Non-ASCII text is encoded byte by byte from its UTF-8 form, so one letter here gives two
    // escapes.
    EXPECT_EQ(encodeSearchQuery("é"), "%C3%A9");
}
