#include "account/account_origin.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillfern;

TEST(AccountOrigin, AnHttpsOriginIsTakenInNormalForm) {
    struct Case {
        const char* written;
        const char* normal;
    };
    const Case cases[] = {
        {"https://account.example.org", "https://account.example.org"},
        {"HTTPS://Account.Example.ORG/", "https://account.example.org"},
        {"https://account.example.org:443", "https://account.example.org"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"https://[::1]:8443/", "https://[::1]:8443"},
        {"https://xn--bcher-kva.example", "https://xn--bcher-kva.example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedAccountOrigin(c.written), c.normal) << c.written;
    }
}

TEST(AccountOrigin, AnythingButAnHttpsOriginIsRefused) {
    for (const char* written : {
             "",
             "account.example.org",
             "127.0.0.1:8443",
             "http://account.example.org",
             "ftp://account.example.org",
             "https://",
             "https:account.example.org",
             "https://user@account.example.org",
             "https://user:secret@account.example.org",
             "https://account.example.org/api/",
             "https://account.example.org?x=1",
             "https://account.example.org#top",
             "https://account.example.org:0",
             "https://account.example.org:70000",
             "https://account example.org",
             " https://account.example.org",
         }) {
        EXPECT_THROW(normalizedAccountOrigin(written), AccountOriginError) << "[" << written << "]";
    }
}

TEST(AccountOrigin, TheBuildsOwnServiceIsItselfAnOriginInNormalForm) {
    EXPECT_EQ(normalizedAccountOrigin(defaultAccountOrigin()), defaultAccountOrigin());
}
