#include "web/web_pages.h"

#include <glib.h>

#include <regex>

#include "protocol/api_error.h"
#include "protocol/json_body.h"
#include "service/service_limits.h"
#include "service/usernames.h"
#include "support/secrets.h"
#include "support/totp.h"
#include "web/html.h"
#include "web/qr_svg.h"

namespace quillfern::server {
namespace {

const std::string sessionCookie = "qf_web";
const std::string formCookie = "qf_form";

std::map<std::string, std::string> cookies(const HttpRequest& request) {
    std::map<std::string, std::string> jar;
    const std::string* header = request.header("cookie");
    if (header == nullptr) {
        return jar;
    }
    std::size_t start = 0;
    while (start < header->size()) {
        auto end = header->find(';', start);
        if (end == std::string::npos) {
            end = header->size();
        }
        std::string pair = header->substr(start, end - start);
        const auto first = pair.find_first_not_of(' ');
        const auto equals = pair.find('=');
        if (first != std::string::npos && equals != std::string::npos && equals > first) {
            jar.emplace(pair.substr(first, equals - first), pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return jar;
}

HttpResponse page(int status, const std::string& title, const std::string& body) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = htmlPage(title, body);
    response.headers = {
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'self'; "
         "frame-ancestors 'none'; base-uri 'none'"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"}};
    return response;
}

HttpResponse redirect(const std::string& location) {
    HttpResponse response =
        page(303, "Moved", "<p><a href=\"" + escapeHtml(location) + "\">Continue</a></p>");
    response.headers.emplace_back("Location", location);
    return response;
}

std::string cookieHeader(const std::string& name, const std::string& value,
                         std::int64_t maxAgeSeconds) {
    return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAgeSeconds) +
           "; Secure; HttpOnly; SameSite=Strict";
}

std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + escapeHtml(value) + "\">";
}

std::string field(const std::string& name, const std::string& label, const std::string& type,
                  const std::string& autocomplete, bool required = true) {
    return "<label for=\"" + name + "\">" + label + "</label><input id=\"" + name + "\" name=\"" +
           name + "\" type=\"" + type + "\" autocomplete=\"" + autocomplete + "\"" +
           (required ? " required" : "") + ">";
}

std::string paragraph(const std::string& cssClass, const std::string& text) {
    return text.empty()
               ? std::string()
               : "<p class=\"" + cssClass + "\" role=\"status\">" + escapeHtml(text) + "</p>";
}

std::string dateOf(std::int64_t ms) {
    GDateTime* time = g_date_time_new_from_unix_utc(ms / 1000);
    if (time == nullptr) {
        return "";
    }
    gchar* text = g_date_time_format(time, "%Y-%m-%d %H:%M UTC");
    std::string out = text != nullptr ? text : "";
    g_free(text);
    g_date_time_unref(time);
    return out;
}

const std::string* formValue(const std::map<std::string, std::string>& form,
                             const std::string& name) {
    const auto found = form.find(name);
    return found != form.end() ? &found->second : nullptr;
}

std::string formText(const std::map<std::string, std::string>& form, const std::string& name) {
    const std::string* value = formValue(form, name);
    return value != nullptr ? *value : "";
}

}  // namespace

struct WebPages::Visit {
    const HttpRequest& request;
    AccountStore& store;
    std::string language;
    std::map<std::string, std::string> cookies;
    std::map<std::string, std::string> form;
    std::optional<WebSession> session;
    std::string sessionHash;
    std::int64_t now = 0;

    std::string base() const { return "/" + language + "/support/account/"; }
};

HttpResponse WebPages::handle(const HttpRequest& request, AccountStore& store) const {
    static const std::regex localized("^/(en|ja|zh)/(register|support/account)/([a-z/-]*)$");
    Visit visit{request, store,        "en", cookies(request),
                {},      std::nullopt, {},   _accounts.clock().nowMs()};
    const bool post = request.method == "POST";
    if (post) {
        // A form from another site never acts here, whatever cookies it carries along.
        const std::string* origin = request.header("origin");
        if (origin != nullptr && *origin != _accounts.origin()) {
            return page(403, "Refused", "<p>This form came from another site.</p>");
        }
        if (request.body.size() > BodyLimits::maxFormBytes) {
            return page(413, "Refused", "<p>The form is too large.</p>");
        }
        visit.form = decodeForm(request.body);
    }
    if (const auto cookie = visit.cookies.find(sessionCookie); cookie != visit.cookies.end()) {
        visit.sessionHash = sha256Hex(cookie->second);
        visit.session = store.findWebSession(visit.sessionHash, visit.now);
    }

    if (request.path == "/" && !post) {
        return home();
    }
    if (request.path == "/api/account/web-sso/exchange" && !post) {
        return exchange(visit);
    }
    std::smatch match;
    if (!std::regex_match(request.path, match, localized)) {
        return page(404, "Not found", "<p>There is no page at this address.</p>");
    }
    visit.language = match[1];
    const std::string area = match[2];
    const std::string action = match[3];
    if (area == "register" && action.empty()) {
        return post ? registerAccount(visit) : registerPage(visit, "");
    }
    if (area == "support/account") {
        if (!post && action.empty()) {
            if (!visit.session) {
                return signInPage(visit, "");
            }
            const auto account = store.findAccountById(visit.session->accountId);
            if (!account) {
                return signInPage(visit, "");
            }
            const auto query = decodeForm(request.query);
            return managePage(visit, *account, formText(query, "done"), "");
        }
        if (post && action == "sign-in") {
            return signIn(visit);
        }
        if (post) {
            return manageAction(visit, action);
        }
    }
    return page(404, "Not found", "<p>There is no page at this address.</p>");
}

HttpResponse WebPages::home() const {
    return page(200, "Quillfern Account",
                "<p>Your Quillfern account keeps your bookmarks and settings in step between "
                "browsers.</p><ul><li><a href=\"/en/register/\">Create an account</a></li>"
                "<li><a href=\"/en/support/account/\">Manage your account</a></li></ul>");
}

// Pages with a form before sign-in: the CSRF cookie is set when the visitor has none yet.
static HttpResponse withFormCookie(HttpResponse response, const std::string& token, bool isNew) {
    if (isNew) {
        response.headers.emplace_back("Set-Cookie", cookieHeader(formCookie, token, 3600));
    }
    return response;
}

static bool formCsrfValid(const std::map<std::string, std::string>& form,
                          const std::string& expected) {
    return !expected.empty() && equalInConstantTime(formText(form, "csrf"), expected);
}

HttpResponse WebPages::exchange(const Visit& visit) const {
    const auto query = decodeForm(visit.request.query);
    const std::string ticket = formText(query, "ticket");
    const auto taken =
        ticket.empty() ? std::nullopt : visit.store.takeTicket(sha256Hex(ticket), visit.now);
    if (!taken) {
        return page(400, "Link expired",
                    "<p>This sign-in link has expired or was used already. Open the account "
                    "management from the browser's profile page again.</p>");
    }
    return startWebSession(visit, taken->first, taken->second);
}

HttpResponse WebPages::startWebSession(const Visit& visit, std::int64_t accountId,
                                       const std::string& target) const {
    if (visit.session) {
        visit.store.deleteWebSession(visit.sessionHash);
    }
    const std::string cookie = randomToken();
    visit.store.createWebSession(sha256Hex(cookie), {accountId, randomToken()},
                                 visit.now + ServiceLimits::webSessionLifetime);
    HttpResponse response = redirect(target);
    response.headers.emplace_back(
        "Set-Cookie",
        cookieHeader(sessionCookie, cookie, ServiceLimits::webSessionLifetime / 1000));
    return response;
}

HttpResponse WebPages::registerPage(const Visit& visit, const std::string& error) const {
    const auto cookie = visit.cookies.find(formCookie);
    const bool isNew = cookie == visit.cookies.end() || cookie->second.empty();
    const std::string token = isNew ? randomToken() : cookie->second;
    const std::string body =
        paragraph("error", error) + "<form method=\"post\" action=\"/" + visit.language +
        "/register/\">" + hidden("csrf", token) +
        field("username", "User name (3 to 32 of a-z, 0-9, . _ -)", "text", "username") +
        field("email", "E-mail address (optional)", "email", "email", false) +
        field("password", "Password (at least 8 characters)", "password", "new-password") +
        field("password_again", "Password again", "password", "new-password") +
        "<button type=\"submit\">Create account</button></form>"
        "<p><a href=\"" +
        visit.base() + "\">I have an account</a></p>";
    return withFormCookie(page(error.empty() ? 200 : 400, "Create your Quillfern account", body),
                          token, isNew);
}

HttpResponse WebPages::registerAccount(const Visit& visit) const {
    const auto cookie = visit.cookies.find(formCookie);
    if (cookie == visit.cookies.end() || !formCsrfValid(visit.form, cookie->second)) {
        return registerPage(visit, "The form expired. Please try again.");
    }
    const std::string password = formText(visit.form, "password");
    if (password != formText(visit.form, "password_again")) {
        return registerPage(visit, "The two passwords differ.");
    }
    // Sign-ups count like failed sign-ins, per address: one address cannot fill the store.
    const std::string scope = "sign-up:" + visit.request.clientAddress;
    if (visit.store.failuresSince(scope, visit.now - ServiceLimits::throttleWindow) >=
        ServiceLimits::signUpsPerAddress) {
        return registerPage(visit,
                            "Too many new accounts from this address. Please wait 15 "
                            "minutes.");
    }
    try {
        const std::int64_t id = _accounts.createAccount(
            visit.store, formText(visit.form, "username"), password, formText(visit.form, "email"));
        visit.store.recordFailure(scope, visit.now);
        return startWebSession(visit, id, visit.base() + "?done=created");
    } catch (const ApiError& error) {
        const std::string& code = error.code();
        return registerPage(
            visit, code == "username_taken"     ? "This user name is taken."
                   : code == "username_invalid" ? "Use 3 to 32 of a-z, 0-9, \".\", \"_\" and \"-\"."
                   : code == "password_invalid" ? "The password needs at least 8 characters."
                                                : "The e-mail address is not valid.");
    }
}

HttpResponse WebPages::signInPage(const Visit& visit, const std::string& error) const {
    const auto cookie = visit.cookies.find(formCookie);
    const bool isNew = cookie == visit.cookies.end() || cookie->second.empty();
    const std::string token = isNew ? randomToken() : cookie->second;
    const std::string body =
        paragraph("error", error) +
        "<p>Sign in to manage your account, or open Account management from the browser's "
        "profile page.</p><form method=\"post\" action=\"" +
        visit.base() + "sign-in\">" + hidden("csrf", token) +
        field("username", "User name", "text", "username") +
        field("password", "Password", "password", "current-password") +
        field("code", "Security code (only with a second factor)", "text", "one-time-code", false) +
        "<button type=\"submit\">Sign in</button></form><p><a href=\"/" + visit.language +
        "/register/\">Create an account</a></p>";
    return withFormCookie(page(error.empty() ? 200 : 400, "Sign in", body), token, isNew);
}

HttpResponse WebPages::signIn(const Visit& visit) const {
    const auto cookie = visit.cookies.find(formCookie);
    if (cookie == visit.cookies.end() || !formCsrfValid(visit.form, cookie->second)) {
        return signInPage(visit, "The form expired. Please try again.");
    }
    const std::string address = visit.request.clientAddress;
    try {
        const auto account =
            visit.store.findAccount(canonicalUsername(formText(visit.form, "username")));
        const std::string password = formText(visit.form, "password");
        if (!account || !_accounts.checkPassword(visit.store, *account, password, address)) {
            return signInPage(visit, "The user name or the password is wrong.");
        }
        if (account->totpSecret &&
            !_accounts.checkCode(visit.store, *account, formText(visit.form, "code"), address)) {
            return signInPage(visit, "The security code is wrong.");
        }
        return startWebSession(visit, account->id, visit.base());
    } catch (const ApiError&) {
        return signInPage(visit, "Too many attempts. Please wait 15 minutes.");
    }
}

HttpResponse WebPages::managePage(const Visit& visit, const Account& account,
                                  const std::string& message, const std::string& error) const {
    static const std::map<std::string, std::string> notices{
        {"created", "Your account is ready. Sign in from the browser's profile page."},
        {"password", "The password is changed. All devices were signed out."},
        {"otp_on", "The second factor is on."},
        {"otp_off", "The second factor is off."},
        {"device", "The device is signed out."}};
    const auto notice = notices.find(message);
    const std::string csrf = hidden("csrf", visit.session->csrfToken);
    const std::string base = visit.base();
    std::string body = paragraph("notice", notice != notices.end() ? notice->second : "") +
                       paragraph("error", error) + "<p>Signed in as <strong>" +
                       escapeHtml(account.username) + "</strong>";
    if (!account.email.empty()) {
        body += " (" + escapeHtml(maskedEmail(account.email)) + ")";
    }
    body += ".</p><form method=\"post\" action=\"" + base + "sign-out\">" + csrf +
            "<button type=\"submit\">Sign out of this page</button></form>";

    body +=
        "<section><h2>Password</h2><form method=\"post\" action=\"" + base + "password\">" + csrf +
        field("current_password", "Current password", "password", "current-password") +
        field("new_password", "New password (at least 8 characters)", "password", "new-password") +
        field("new_password_again", "New password again", "password", "new-password") +
        "<button type=\"submit\">Change password</button></form></section>";

    body += "<section><h2>Second factor</h2>";
    if (account.totpSecret) {
        body +=
            "<p>On: signing in asks for a code from your authenticator app.</p><form "
            "method=\"post\" action=\"" +
            base + "otp/disable\">" + csrf +
            field("otp_password", "Password", "password", "current-password") +
            "<button type=\"submit\">Turn the second factor off</button></form>";
    } else {
        body += "<p>Off.</p><form method=\"post\" action=\"" + base + "otp/setup\">" + csrf +
                "<button type=\"submit\">Turn the second factor on</button></form>";
    }
    body += "</section>";

    body +=
        "<section><h2>Devices</h2><table><tr><th scope=\"col\">Platform</th><th "
        "scope=\"col\">Signed in</th><th scope=\"col\">Last seen</th><th "
        "scope=\"col\"></th></tr>";
    for (const Device& device : visit.store.devices(account.id)) {
        body += "<tr><td>" + escapeHtml(device.platform) + "</td><td>" + dateOf(device.createdAt) +
                "</td><td>" + dateOf(device.lastSeenAt) +
                "</td><td><form method=\"post\" action=\"" + base + "devices/sign-out\">" + csrf +
                hidden("device_id", device.deviceId) +
                "<button type=\"submit\" aria-label=\"Sign out " + escapeHtml(device.platform) +
                " device of " + dateOf(device.createdAt) + "\">Sign out</button></form></td></tr>";
    }
    body += "</table></section>";

    body +=
        "<section><h2>Delete account</h2><p>Deletes the account, its devices and everything "
        "synchronised. This cannot be undone.</p><form method=\"post\" action=\"" +
        base + "delete\">" + csrf +
        field("delete_password", "Password", "password", "current-password") +
        "<label><input type=\"checkbox\" name=\"confirm\" value=\"yes\" required "
        "style=\"width:auto\"> Delete my account and all its data</label>"
        "<button type=\"submit\">Delete account</button></form></section>";
    return page(error.empty() ? 200 : 400, "Your Quillfern account", body);
}

HttpResponse WebPages::otpSetupPage(const Visit& visit, const Account& account,
                                    const std::string& secret, const std::string& error) const {
    GUri* origin = g_uri_parse(_accounts.origin().c_str(), G_URI_FLAGS_NONE, nullptr);
    const std::string host = origin != nullptr && g_uri_get_host(origin) != nullptr
                                 ? g_uri_get_host(origin)
                                 : "Quillfern";
    if (origin != nullptr) {
        g_uri_unref(origin);
    }
    const std::string address = Totp::address("Quillfern " + host, account.username, secret);
    const auto svg = qrSvg(address, "QR code of the second-factor address");
    const std::string body =
        paragraph("error", error) +
        "<p>Scan the code with your authenticator app, or enter the address in it. Then type "
        "the six-digit code it shows.</p>" +
        svg.value_or("") + "<p><code>" + escapeHtml(address) +
        "</code></p><form method=\"post\" action=\"" + visit.base() + "otp/enable\">" +
        hidden("csrf", visit.session->csrfToken) + hidden("secret", secret) +
        field("code", "Code from the app", "text", "one-time-code") +
        "<button type=\"submit\">Turn on</button></form><p><a href=\"" + visit.base() +
        "\">Cancel</a></p>";
    return page(error.empty() ? 200 : 400, "Second factor", body);
}

HttpResponse WebPages::manageAction(const Visit& visit, const std::string& action) const {
    if (!visit.session || !formCsrfValid(visit.form, visit.session->csrfToken)) {
        return signInPage(visit, "Your session expired. Please sign in again.");
    }
    AccountStore& store = visit.store;
    const auto account = store.findAccountById(visit.session->accountId);
    if (!account) {
        return signInPage(visit, "");
    }
    const std::string address = visit.request.clientAddress;
    const std::string base = visit.base();
    try {
        if (action == "sign-out") {
            store.deleteWebSession(visit.sessionHash);
            HttpResponse response = redirect(base);
            response.headers.emplace_back("Set-Cookie", cookieHeader(sessionCookie, "", 0));
            return response;
        }
        if (action == "password") {
            if (!_accounts.checkPassword(store, *account, formText(visit.form, "current_password"),
                                         address)) {
                return managePage(visit, *account, "", "The current password is wrong.");
            }
            const std::string next = formText(visit.form, "new_password");
            if (next != formText(visit.form, "new_password_again")) {
                return managePage(visit, *account, "", "The two new passwords differ.");
            }
            store.setPasswordHash(account->id, _accounts.hashPassword(next));
            store.deleteSessionsOf(account->id);
            return redirect(base + "?done=password");
        }
        if (action == "otp/setup" && !account->totpSecret) {
            return otpSetupPage(visit, *account, Totp::newSecret(), "");
        }
        if (action == "otp/enable" && !account->totpSecret) {
            // The new secret travels in the form until the app proves it has it; nothing is
            // stored before that.
            static const std::regex base32("^[A-Z2-7]{32}$");
            const std::string secret = formText(visit.form, "secret");
            if (!std::regex_match(secret, base32)) {
                return otpSetupPage(visit, *account, Totp::newSecret(), "Please start again.");
            }
            if (!Totp::matchingStep(secret, formText(visit.form, "code"), visit.now)) {
                return otpSetupPage(visit, *account, secret,
                                    "The code is wrong. Try the next one.");
            }
            store.setTotpSecret(account->id, secret);
            return redirect(base + "?done=otp_on");
        }
        if (action == "otp/disable" && account->totpSecret) {
            if (!_accounts.checkPassword(store, *account, formText(visit.form, "otp_password"),
                                         address)) {
                return managePage(visit, *account, "", "The password is wrong.");
            }
            store.setTotpSecret(account->id, std::nullopt);
            return redirect(base + "?done=otp_off");
        }
        if (action == "devices/sign-out") {
            store.deleteDevice(account->id, formText(visit.form, "device_id"));
            return redirect(base + "?done=device");
        }
        if (action == "delete") {
            if (formText(visit.form, "confirm") != "yes" ||
                !_accounts.checkPassword(store, *account, formText(visit.form, "delete_password"),
                                         address)) {
                return managePage(visit, *account, "", "The password is wrong.");
            }
            store.deleteAccount(account->id);
            HttpResponse response =
                page(200, "Account deleted", "<p>Your account and all its data are deleted.</p>");
            response.headers.emplace_back("Set-Cookie", cookieHeader(sessionCookie, "", 0));
            return response;
        }
    } catch (const ApiError& error) {
        return managePage(visit, *account, "",
                          error.status() == 429 ? "Too many attempts. Please wait 15 minutes."
                                                : "The new password needs at least 8 characters.");
    }
    return redirect(base);
}

}  // namespace quillfern::server
