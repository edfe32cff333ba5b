// The account web pages as a person uses them, in WebKitGTK, the engine the browser opens the
// management link in: every form filled and submitted in the page (sign-up, sign-in with a
// second-factor code, password change, second factor on and off, device sign-out, deletion),
// each result checked on the page the engine shows and in the store. The engine writes its own
// Origin and Referer headers from the pages' Referrer-Policy, which requests made by hand never
// show. And a page of another site that posts to the service is refused.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "async/g_char_ptr.h"
#include "async/g_error_ptr.h"
#include "async/g_object_ptr.h"
#include "async/gio_call.h"
#include "support/gtk_test_init.h"
#include "support/run_task.h"
#include "unit/server/server_fixture.h"

using namespace quillfern;
using quillfern::test::iterateUntil;
using quillfern::test::runTask;

namespace {

const std::string password = "correct horse";

class WebFormsInEngine : public test::ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        test::initGtkOnce();
        _session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        GErrorPtr error;
        auto certificate = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(
            QUILLFERN_SOURCE_DIR "/tests/support/tls/server.pem", error.out()));
        ASSERT_TRUE(certificate) << error->message;
        webkit_network_session_allow_tls_certificate_for_host(_session.get(), certificate.get(),
                                                              "127.0.0.1");
        _view = GTK_WIDGET(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", _session.get(), nullptr));
        g_signal_connect(_view, "load-changed", G_CALLBACK(&WebFormsInEngine::onLoadChanged), this);
        _window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(_window), _view);
        gtk_window_present(GTK_WINDOW(_window));
    }

    void TearDown() override {
        if (_window != nullptr) {
            gtk_window_destroy(GTK_WINDOW(_window));
        }
    }

    WebKitWebView* view() const { return WEBKIT_WEB_VIEW(_view); }

    // Loads an address of the service and waits until the engine has shown it.
    void open(const std::string& path) {
        const int before = _loads;
        webkit_web_view_load_uri(view(), (server.origin() + path).c_str());
        ASSERT_TRUE(iterateUntil([&] { return _loads > before; })) << path;
    }

    // A page of another site, https://elsewhere.example/.
    void showOtherSite(const std::string& html) {
        const int before = _loads;
        webkit_web_view_load_html(view(), html.c_str(), "https://elsewhere.example/");
        ASSERT_TRUE(iterateUntil([&] { return _loads > before; }));
    }

    // Fills the form whose action ends with `action` and presses its button, as a person does,
    // then waits until the engine shows the answer (after any redirect).
    void submit(const std::string& action, const std::map<std::string, std::string>& fields) {
        const int before = _loads;
        const std::string script =
            "const form = [...document.forms].find(f => f.action.endsWith(" +
            nlohmann::json(action).dump() +
            "));"
            "for (const [name, value] of Object.entries(" +
            nlohmann::json(fields).dump() +
            ")) {"
            "  const input = form.elements[name];"
            "  if (input.type === 'checkbox') { input.checked = value === 'yes'; }"
            "  else { input.value = value; }"
            "}"
            "form.querySelector('button[type=submit]').click();";
        run(script);
        ASSERT_TRUE(iterateUntil([&] { return _loads > before; })) << action;
    }

    // The page's text as the engine renders it.
    std::string text() { return nlohmann::json::parse(run("document.body.innerText")); }
    std::string value(const std::string& selector) {
        return nlohmann::json::parse(
            run("document.querySelector(" + nlohmann::json(selector).dump() + ").value"));
    }
    std::string path() const {
        return std::string(webkit_web_view_get_uri(view())).substr(server.origin().size());
    }

    // Runs a script in a world of its own: the pages forbid every script of their own, and the
    // test's must not depend on that policy.
    std::string run(const std::string& script) {
        return runTask([](WebKitWebView* view, std::string script) -> Task<std::string> {
            auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
                webkit_web_view_evaluate_javascript(view, script.c_str(), -1, "test", nullptr,
                                                    nullptr, done, data);
            });
            GErrorPtr error;
            auto value = GObjectPtr<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(view, result.get(), error.out()));
            if (!value) {
                throw std::runtime_error(error ? error->message : "script failed");
            }
            const GCharPtr json(jsc_value_to_json(value.get(), 0));
            co_return json ? std::string(json.get()) : "null";
        }(view(), script));
    }

    std::optional<server::Account> stored(const std::string& name) {
        auto store = server.stores().borrow();
        return (*store).findAccount(name);
    }

  private:
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_FINISHED) {
            ++static_cast<WebFormsInEngine*>(self)->_loads;
        }
    }

    GObjectPtr<WebKitNetworkSession> _session;
    GtkWidget* _view = nullptr;
    GtkWidget* _window = nullptr;
    int _loads = 0;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(WebFormsInEngine, EveryFormWorksInThePage) {
    // Sign-up.
    open("/en/register/");
    submit("/en/register/", {{"username", "Gwen"},
                             {"email", "gwen@example.org"},
                             {"password", password},
                             {"password_again", password}});
    EXPECT_EQ(path(), "/en/support/account/?done=created");
    EXPECT_TRUE(contains(text(), "Your account is ready.")) << text();
    ASSERT_TRUE(stored("gwen"));

    // Out of the page, and in again through the sign-in form.
    submit("/sign-out", {});
    EXPECT_TRUE(contains(text(), "Account name")) << text();
    submit("/sign-in", {{"username", "gwen"}, {"password", password}});
    EXPECT_TRUE(contains(text(), "Signed in as gwen (g***@example.org).")) << text();

    // The second factor, on with a code from the secret the page shows.
    submit("/otp/setup", {});
    const std::string secret = value("input[name=secret]");
    ASSERT_EQ(secret.size(), 32u) << text();
    EXPECT_TRUE(contains(text(), "otpauth://totp/")) << text();
    submit("/otp/enable", {{"code", currentCode(secret)}});
    EXPECT_TRUE(contains(text(), "The second factor is on.")) << text();
    EXPECT_EQ(stored("gwen")->totpSecret, secret);

    // Signing in now wants the code: a wrong one is refused with the same words as a wrong
    // password, the right one signs in.
    submit("/sign-out", {});
    submit("/sign-in", {{"username", "gwen"}, {"password", "not the password"}, {"code", ""}});
    const std::string wrongPassword = text();
    const std::string code = currentCode(secret);
    submit("/sign-in", {{"username", "gwen"},
                        {"password", password},
                        {"code", code == "000000" ? "111111" : "000000"}});
    EXPECT_EQ(text(), wrongPassword);
    EXPECT_FALSE(contains(text(), "Signed in as")) << text();
    submit("/sign-in", {{"username", "gwen"}, {"password", password}, {"code", code}});
    EXPECT_TRUE(contains(text(), "Signed in as gwen")) << text();

    // Off again with the password.
    submit("/otp/disable", {{"otp_password", password}});
    EXPECT_TRUE(contains(text(), "The second factor is off.")) << text();
    EXPECT_FALSE(stored("gwen")->totpSecret);

    // A browser's device, signed out from the page.
    const std::string browserToken = signIn("gwen", password);
    open("/en/support/account/");
    EXPECT_TRUE(contains(text(), "macos")) << text();
    submit("/devices/sign-out", {});
    EXPECT_TRUE(contains(text(), "The device is signed out.")) << text();
    EXPECT_EQ(client.get("/api/account/browser/profile", browserToken).status, 401);

    // A new password: the old one no longer signs in.
    const std::string next = "staple battery";
    submit("/password",
           {{"current_password", password}, {"new_password", next}, {"new_password_again", next}});
    EXPECT_TRUE(contains(text(), "The password is changed.")) << text();
    EXPECT_EQ(client.post("/api/account/login", loginBody("gwen", password)).status, 401);
    EXPECT_EQ(client.post("/api/account/login", loginBody("gwen", next)).status, 200);

    // Deletion, confirmed with the password.
    submit("/delete", {{"delete_password", next}, {"confirm", "yes"}});
    EXPECT_TRUE(contains(text(), "Your account and all its data are deleted.")) << text();
    EXPECT_FALSE(stored("gwen"));
}

TEST_F(WebFormsInEngine, AFormOnAnotherSiteIsRefused) {
    addUser("hugo", password);
    open("/en/support/account/");
    submit("/sign-in", {{"username", "hugo"}, {"password", password}});
    ASSERT_TRUE(contains(text(), "Signed in as hugo")) << text();

    // Another site's page that posts the deletion form to the service, in the same engine
    // that holds the service's cookie.
    showOtherSite("<form method=post action=\"" + server.origin() +
                  "/en/support/account/delete\"><input name=delete_password value=\"" + password +
                  "\"><input name=confirm value=yes><button type=submit>Go</button></form>");
    submit("/en/support/account/delete", {});
    EXPECT_TRUE(contains(text(), "This form came from another site.")) << text();
    EXPECT_TRUE(stored("hugo"));
}
