// The account web pages over real HTTPS: sign-up, the second factor turned on and off, devices,
// deletion, and the CSRF and origin checks that keep other sites' forms out.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "server_fixture.h"

using namespace quillfern::test;
using Json = nlohmann::ordered_json;

namespace {

// Every account in these tests is created and signed in with this one password. The tests that
// change it switch to a second literal.
const std::string password = "correct horse";

// Returns the value of the first field written as name="..." immediately followed by value="...",
// or an empty string when there is none. A field written value-first would not be found. The name
// goes into the regex unescaped, so it must hold no regex metacharacters.
std::string hiddenValue(const std::string& page, const std::string& name) {
    const std::regex pattern("name=\"" + name + "\" value=\"([^\"]*)\"");
    std::smatch match;
    return std::regex_search(page, match, pattern) ? match[1].str() : "";
}

// Returns the "name=value" part of the first Set-Cookie header starting with name=, cutting the
// attributes at the first semicolon: "qf_web=abc; Path=/" gives "qf_web=abc". It returns an empty
// string when there is no such cookie, and callers then send an empty Cookie header.
std::string cookiePair(const ServerAnswer& answer, const std::string& name) {
    for (const std::string& cookie : answer.setCookies) {
        if (cookie.starts_with(name + "=")) {
            return cookie.substr(0, cookie.find(';'));
        }
    }
    return "";
}

// Encodes through libsoup so spaces and punctuation are escaped. The GLib table is built without
// destroy functions, so it borrows the map's strings; it is unreffed before returning, while the
// map still lives. The fields come out in hash order, not the map's order.
std::string formBody(const std::map<std::string, std::string>& fields) {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& [name, value] : fields) {
        g_hash_table_insert(table, const_cast<char*>(name.c_str()),
                            const_cast<char*>(value.c_str()));
    }
    char* encoded = soup_form_encode_hash(table);
    std::string body = encoded;
    g_free(encoded);
    g_hash_table_unref(table);
    return body;
}

// Adds cookie-carrying page requests and form posts on top of the client, server, clock, addUser,
// signIn and currentCode that ServerFixture supplies.
class WebPages : public ServerFixture {
  protected:
    // Sends only the Cookie header, which is empty when the cookie is empty, and no body.
    ServerAnswer getPage(const std::string& path, const std::string& cookie) {
        return client.send({"GET", path, std::nullopt, "", {{"Cookie", cookie}}});
    }

    ServerAnswer postForm(const std::string& path, const std::string& cookie,
                          const std::map<std::string, std::string>& fields,
                          const std::string& origin = "") {
        ServerCall call{"POST",
                        path,
                        formBody(fields),
                        "application/x-www-form-urlencoded",
                        {{"Cookie", cookie}}};
        // Every form post carries an Origin header. An empty argument means the server's own
        // origin, not an absent header, so only a test that names a foreign origin trips the
        // origin check.
        call.headers.emplace_back("Origin", origin.empty() ? server.origin() : origin);
        return client.send(call);
    }

    // Signs in on the management page through a ticket, as the browser's link does.
    std::string managementCookie(const std::string& name) {
        const std::string token = signIn(name, password);
        const std::string url = client
                                    .post("/api/account/browser/web-sso/ticket",
                                          {{"target_path", "/en/support/account/"}}, token)
                                    .json()["exchange_url"];
        return cookiePair(client.get(url.substr(server.origin().size())), "qf_web");
    }

    // The HTTP status of an API sign-in with the shared password. These tests read 200 as signed
    // in and 401 as refused.
    int loginStatus(const std::string& name) {
        return client.post("/api/account/login", loginBody(name, password)).status;
    }
};

}  // namespace

TEST_F(WebPages, SignUpCreatesAnAccountThatSignsIn) {
    const ServerAnswer form = client.get("/en/register/");
    ASSERT_EQ(form.status, 200);
    // The qf_form cookie and the hidden csrf field come from the same page fetch. The posts below
    // send them as a pair, and a post without the cookie gets 400.
    const std::string formCookie = cookiePair(form, "qf_form");
    const std::string csrf = hiddenValue(form.body, "csrf");
    ASSERT_FALSE(csrf.empty());
    const std::map<std::string, std::string> fields{{"csrf", csrf},
                                                    {"username", "Dora"},
                                                    {"email", "dora@example.com"},
                                                    {"password", password},
                                                    {"password_again", password}};

    // Without the cookie that goes with the token (a form posted from elsewhere): nothing.
    EXPECT_EQ(postForm("/en/register/", "", fields).status, 400);
    // With the right cookie and token but a foreign Origin the answer is 403, distinct from the
    // 400 of a token mismatch. The failed sign-in that follows shows that neither refused post
    // created the account.
    EXPECT_EQ(postForm("/en/register/", formCookie, fields, "https://evil.example").status, 403);
    EXPECT_EQ(loginStatus("dora"), 401);

    const ServerAnswer created = postForm("/en/register/", formCookie, fields);
    EXPECT_EQ(created.status, 303);
    EXPECT_EQ(created.headers.at("location"), "/en/support/account/?done=created");
    // The account was registered with a capital letter but signs in in lowercase, so this check
    // relies on names matching regardless of case.
    EXPECT_EQ(loginStatus("dora"), 200);

    // The name is now taken.
    const ServerAnswer again = postForm("/en/register/", formCookie, fields);
    // Posting the same fields again is refused with 400, and the page text names the name as
    // taken.
    EXPECT_EQ(again.status, 400);
    EXPECT_NE(again.body.find("taken"), std::string::npos);

    // One address makes five accounts in fifteen minutes, then waits.
    auto next = fields;
    // The first sign-up counted as one of the five, so four more succeed and the next one is
    // refused. 15 * 60'000 + 1 = 900001 clock units moves the first creation out of the window,
    // and the same post then goes through.
    for (int i = 0; i < 4; ++i) {
        next["username"] = "dora" + std::to_string(i);
        EXPECT_EQ(postForm("/en/register/", formCookie, next).status, 303);
    }
    next["username"] = "dora9";
    EXPECT_EQ(postForm("/en/register/", formCookie, next).status, 400);
    clock.advance(15 * 60'000 + 1);
    EXPECT_EQ(postForm("/en/register/", formCookie, next).status, 303);
}

TEST_F(WebPages, SecondFactorTurnedOnWithTheQrPageAndOffWithThePassword) {
    addUser("erin", password);
    const std::string cookie = managementCookie("erin");
    ASSERT_FALSE(cookie.empty());
    // The page's single csrf token is reused for every later post in this session, so it must stay
    // valid across several posts.
    const ServerAnswer page = getPage("/en/support/account/", cookie);
    const std::string csrf = hiddenValue(page.body, "csrf");

    // The setup post only shows the enrolment page: a QR code as inline SVG, an otpauth URI and a
    // hidden 32-character secret. Nothing is turned on yet.
    const ServerAnswer setup = postForm("/en/support/account/otp/setup", cookie, {{"csrf", csrf}});
    ASSERT_EQ(setup.status, 200);
    EXPECT_NE(setup.body.find("<svg"), std::string::npos);
    EXPECT_NE(setup.body.find("aria-label=\"QR code"), std::string::npos);
    EXPECT_NE(setup.body.find("otpauth://totp/"), std::string::npos);
    const std::string secret = hiddenValue(setup.body, "secret");
    ASSERT_EQ(secret.size(), 32u);

    // A wrong code keeps it off; the app's code turns it on.
    const std::string code = currentCode(secret);
    // The wrong code only has to differ from the real one: when the current code is 000000 the
    // test sends 111111, otherwise 000000.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(postForm("/en/support/account/otp/enable", cookie,
                       {{"csrf", csrf}, {"secret", secret}, {"code", wrong}})
                  .status,
              400);
    // A plain "ok" sign-in proves the refused code left the second factor off. After the 303
    // below, the same sign-in asks for the second factor instead.
    EXPECT_EQ(client.post("/api/account/login", loginBody("erin", password)).json()["status"],
              "ok");
    // A forged form without the page's token changes nothing.
    EXPECT_EQ(postForm("/en/support/account/otp/enable", cookie,
                       {{"csrf", "forged"}, {"secret", secret}, {"code", code}})
                  .status,
              400);
    EXPECT_EQ(postForm("/en/support/account/otp/enable", cookie,
                       {{"csrf", csrf}, {"secret", secret}, {"code", code}})
                  .status,
              303);
    const Json challenge = client.post("/api/account/login", loginBody("erin", password)).json();
    EXPECT_EQ(challenge["status"], "mfa_required");

    // Turning the factor off checks the account password in otp_password. A wrong one gives 400
    // and leaves the factor on; the right one gives 303, and sign-in answers "ok" again.
    EXPECT_EQ(postForm("/en/support/account/otp/disable", cookie,
                       {{"csrf", csrf}, {"otp_password", "wrong password"}})
                  .status,
              400);
    EXPECT_EQ(postForm("/en/support/account/otp/disable", cookie,
                       {{"csrf", csrf}, {"otp_password", password}})
                  .status,
              303);
    EXPECT_EQ(client.post("/api/account/login", loginBody("erin", password)).json()["status"],
              "ok");
}

TEST_F(WebPages, DeviceSignOutPasswordChangeAndDeletion) {
    addUser("finn", password);
    const std::string browserToken = signIn("finn", password);
    const std::string cookie = managementCookie("finn");
    const ServerAnswer page = getPage("/en/support/account/", cookie);
    const std::string csrf = hiddenValue(page.body, "csrf");
    // This relies on the first device_id on the page being the one behind browserToken. The 401 on
    // the profile request after the sign-out confirms it.
    const std::string deviceId = hiddenValue(page.body, "device_id");  // the first device
    ASSERT_FALSE(deviceId.empty());

    EXPECT_EQ(postForm("/en/support/account/devices/sign-out", cookie,
                       {{"csrf", csrf}, {"device_id", deviceId}})
                  .status,
              303);
    EXPECT_EQ(client.get("/api/account/browser/profile", browserToken).status, 401);

    // A new password ends every session but the page's own: the browsers' and the other web
    // sessions.
    const std::string otherPage = managementCookie("finn");
    ASSERT_NE(getPage("/en/support/account/", otherPage).body.find("Signed in as"),
              std::string::npos);
    const std::string next = "staple battery";
    EXPECT_EQ(postForm("/en/support/account/password", cookie,
                       {{"csrf", csrf},
                        {"current_password", password},
                        {"new_password", next},
                        {"new_password_again", next}})
                  .status,
              303);
    // After the change the old password fails and the other page session is gone. The session that
    // made the change still shows "Signed in as", and the new password signs in.
    EXPECT_EQ(loginStatus("finn"), 401);
    EXPECT_EQ(getPage("/en/support/account/", otherPage).body.find("Signed in as"),
              std::string::npos);
    EXPECT_NE(getPage("/en/support/account/", cookie).body.find("Signed in as"), std::string::npos);
    EXPECT_EQ(client.post("/api/account/login", loginBody("finn", next)).status, 200);

    // Deletion needs confirm=yes besides the password; without it the answer is 400 and nothing
    // happens. With it the answer is a 200 page, not a redirect, and afterwards both the API
    // sign-in and this page session are gone.
    EXPECT_EQ(
        postForm("/en/support/account/delete", cookie, {{"csrf", csrf}, {"delete_password", next}})
            .status,
        400);  // not confirmed
    EXPECT_EQ(postForm("/en/support/account/delete", cookie,
                       {{"csrf", csrf}, {"delete_password", next}, {"confirm", "yes"}})
                  .status,
              200);
    EXPECT_EQ(client.post("/api/account/login", loginBody("finn", next)).status, 401);
    EXPECT_EQ(getPage("/en/support/account/", cookie).body.find("Signed in as"), std::string::npos);
}

namespace {

// A web sign-in from the sign-in page's own form, cookie and token included.
ServerAnswer webSignIn(ServerTestClient& client, const std::string& origin, const std::string& name,
                       const std::string& typedPassword, const std::string& code = "") {
    // Both the csrf field and the qf_form cookie hold the literal t. These tests rely on the
    // server accepting any token as long as field and cookie match. An empty code still sends the
    // field, only blank.
    return client.send(
        {"POST",
         "/en/support/account/sign-in",
         formBody({{"csrf", "t"}, {"username", name}, {"password", typedPassword}, {"code", code}}),
         "application/x-www-form-urlencoded",
         {{"Cookie", "qf_form=t"}, {"Origin", origin}}});
}

}  // namespace

TEST_F(WebPages, UnknownNamesCountLikeWrongPasswordsOnBothSignInPaths) {
    addUser("ivan", password);
    // Ten failures for a name, known or not, and it is held; the eleventh is not even checked.
    for (int i = 0; i < 10; ++i) {
        // Each round fails once for an unknown name and once for a real one, so both reach ten
        // failures together.
        EXPECT_EQ(webSignIn(client, server.origin(), "nobody", "wrong password").status, 400);
        EXPECT_EQ(webSignIn(client, server.origin(), "ivan", "wrong password").status, 400);
    }
    for (const char* name : {"nobody", "ivan"}) {
        const ServerAnswer held = webSignIn(client, server.origin(), name, password);
        EXPECT_NE(held.body.find("Too many attempts"), std::string::npos) << name;
        // The failures came through the form, yet the API sign-in is held too, so both paths share
        // one count per name, and a name that does not exist is held just like one that does.
        EXPECT_EQ(client.post("/api/account/login", loginBody(name, password)).error(),
                  "too_many_attempts")
            << name;
    }
}

TEST_F(WebPages, ASignInStoresNothingOfAnOverlongName) {
    // 250 KB through the API (its body cap is 256 KiB), 15 KB through the form (16 KiB).
    const std::string apiName(250'000, 'a');
    const std::string formName(15'000, 'b');
    // The API refuses with 401 and the form with 400. store gives direct access to the server's
    // store, where failuresSince with time 0 counts every recorded failure for a key.
    EXPECT_EQ(client.post("/api/account/login", loginBody(apiName, password)).status, 401);
    EXPECT_EQ(webSignIn(client, server.origin(), formName, password).status, 400);
    auto store = server.stores().borrow();
    for (const std::string& name : {apiName, formName}) {
        // Failure keys are "account:" plus the name. Neither overlong name got a key of its own.
        EXPECT_EQ((*store).failuresSince("account:" + name, 0), 0);
    }
    // They are still counted, under one name that no account can have.
    EXPECT_EQ((*store).failuresSince("account:*", 0), 2);
}

TEST_F(WebPages, ARightPasswordWithAWrongCodeAnswersAsAWrongPassword) {
    // Passing true makes the account start with the second factor on. addUser then returns the
    // secret as an optional, dereferenced here.
    const std::string secret = *addUser("jade", password, true);
    const std::string code = currentCode(secret);
    const std::string wrongCode = code == "000000" ? "111111" : "000000";
    const ServerAnswer wrongPassword =
        webSignIn(client, server.origin(), "jade", "wrong password", code);
    const ServerAnswer rightPassword =
        webSignIn(client, server.origin(), "jade", password, wrongCode);
    // Matches the first paragraph with class "error", whatever other attributes it has, that holds
    // text but no tags.
    const std::regex error("<p class=\"error\"[^>]*>[^<]*</p>");
    std::smatch first;
    std::smatch second;
    ASSERT_TRUE(std::regex_search(wrongPassword.body, first, error));
    ASSERT_TRUE(std::regex_search(rightPassword.body, second, error));
    // The whole error paragraphs and the statuses must be identical, so a right password with a
    // wrong code answers exactly like a wrong password.
    EXPECT_EQ(first.str(), second.str());
    EXPECT_EQ(rightPassword.status, wrongPassword.status);
}

TEST_F(WebPages, RefusedSignUpsAreCountedPerAddress) {
    addUser("kira", password);
    // The email is left empty. The final post below still creates an account, so the form accepts
    // a sign-up without an address.
    const std::map<std::string, std::string> taken{{"csrf", "t"},
                                                   {"username", "kira"},
                                                   {"email", ""},
                                                   {"password", password},
                                                   {"password_again", password}};
    // All twenty refusals still show the taken message, so the hold has not begun by then. The
    // next post, for a free name, is held.
    for (int i = 0; i < 20; ++i) {
        const ServerAnswer refused = postForm("/en/register/", "qf_form=t", taken);
        EXPECT_NE(refused.body.find("This account name is taken."), std::string::npos) << i;
    }
    // Trying name after name to learn which are taken stops here, for fifteen minutes.
    auto fresh = taken;
    fresh["username"] = "kira2";
    const ServerAnswer held = postForm("/en/register/", "qf_form=t", fresh);
    EXPECT_NE(held.body.find("Too many attempts"), std::string::npos);
    // The 401 shows the held post created nothing. One unit past fifteen minutes, the same post
    // creates the account.
    EXPECT_EQ(loginStatus("kira2"), 401);
    clock.advance(15 * 60'000 + 1);
    EXPECT_EQ(postForm("/en/register/", "qf_form=t", fresh).status, 303);
}

TEST_F(WebPages, PagesSpeakTheLanguageTheBrowserLinksToInTheVisitorsScript) {
    // The browser links to /en/, /ja/ or /zh/ only; its engine's Accept-Language names the
    // language within.
    struct Case {
        std::string path;
        std::string acceptLanguage;
        std::string language;
        std::string signIn;  // the browser's own word for it
    };
    // Each case gives a path, an Accept-Language header, the expected html lang and the sign-in
    // button text. Under /en/, "ja,fr;q=0.8" gives fr, because ja has its own path; "en;q=0.5,ko"
    // gives ko, because the weights decide; and "xx" falls back to en. /ja/ ignores en-US. Under
    // /zh/, no header gives zh-CN, while zh-Hant-HK gives zh-TW.
    const std::vector<Case> cases{
        {"/en/support/account/", "", "en", "Sign in"},
        {"/en/support/account/", "de-DE,de;q=0.9,en;q=0.8", "de", "Anmelden"},
        {"/en/support/account/", "ja,fr;q=0.8", "fr", "Se connecter"},  // ja would be /ja/
        {"/en/support/account/", "pt-BR", "pt-BR", "Entrar"},
        {"/en/support/account/", "en;q=0.5,ko", "ko", "로그인"},
        {"/en/support/account/", "xx", "en", "Sign in"},
        {"/ja/support/account/", "en-US", "ja", "ログイン"},
        {"/zh/support/account/", "", "zh-CN", "登录"},
        {"/zh/support/account/", "zh-TW,zh;q=0.8", "zh-TW", "登入"},
        {"/zh/support/account/", "en,zh-Hant-HK;q=0.5", "zh-TW", "登入"},
        {"/en/register/", "es-ES", "es", "Iniciar sesión"},
    };
    for (const Case& each : cases) {
        // The header is added only when the case has one, so empty cases test a request with no
        // Accept-Language rather than an empty header.
        ServerCall call{"GET", each.path, std::nullopt, "", {}};
        if (!each.acceptLanguage.empty()) {
            call.headers.emplace_back("Accept-Language", each.acceptLanguage);
        }
        const ServerAnswer page = client.send(call);
        EXPECT_NE(page.body.find("<html lang=\"" + each.language + "\">"), std::string::npos)
            << each.path << " " << each.acceptLanguage;
        // The button check covers the account pages only. The register case checks just the lang
        // attribute.
        if (each.path.ends_with("/support/account/")) {
            EXPECT_NE(page.body.find(">" + each.signIn + "</button>"), std::string::npos)
                << each.path << " " << each.acceptLanguage;
        }
    }
}

TEST(PageTexts, EveryLanguageIsCompleteAndSharedWordsReadAsInTheBrowser) {
    // The files are read from the source tree. A missing file leaves the stream empty, and the
    // parse then throws, failing the test.
    const auto read = [](const std::string& path) {
        std::ifstream file(std::string(QUILLFERN_SOURCE_DIR) + "/" + path);
        return Json::parse(file);
    };
    const Json pages = read("server/web/page_texts.json");
    const Json browser = read("assets/localizations.json");
    std::vector<std::string> pageLanguages;
    std::vector<std::string> browserLanguages;
    for (const auto& [language, texts] : pages.items()) {
        pageLanguages.push_back(language);
    }
    for (const auto& [language, texts] : browser.items()) {
        browserLanguages.push_back(language);
    }
    // ordered_json keeps each file's order, so both lists are sorted before being compared as sets
    // of languages.
    std::sort(pageLanguages.begin(), pageLanguages.end());
    std::sort(browserLanguages.begin(), browserLanguages.end());
    EXPECT_EQ(pageLanguages, browserLanguages);
    int shared = 0;
    // Every English page key must exist, non-empty, in each language. When the browser catalogue's
    // English has the same key, each language's page text must equal the browser's text. shared
    // counts these common keys and must reach at least eight.
    for (const auto& [key, english] : pages["en"].items()) {
        for (const auto& [language, texts] : pages.items()) {
            ASSERT_TRUE(texts.contains(key)) << language << " lacks " << key;
            EXPECT_FALSE(texts[key].get<std::string>().empty()) << language << " " << key;
            if (browser["en"].contains(key)) {
                EXPECT_EQ(texts[key], browser[language][key]) << language << " " << key;
            }
        }
        shared += browser["en"].contains(key) ? 1 : 0;
    }
    EXPECT_GE(shared, 8) << "the pages name the browser's own words";
}
