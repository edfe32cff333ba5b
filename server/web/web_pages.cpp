/*
 * Serves the registration, sign-in and account-management pages. handle parses the request into a
 * Visit, which holds the path language, texts, cookies, form, session and the current time, and
 * then routes by path and method to one page builder or action. Forms shown before sign-in are
 * checked against the qf_form cookie, and forms shown after it against the web session's own CSRF
 * token. Session cookies hold random tokens, and the store only ever receives their SHA-256
 * hashes. Successful actions answer with a 303 to the account page, carrying a done value that
 * managePage turns into a notice.
 */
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
#include "web/page_language.h"
#include "web/qr_svg.h"

namespace quillfern::server {
namespace {

// Holds a random token; the store finds the session by the token's hash.
const std::string sessionCookie = "qf_web";
// Before sign-in, the form's hidden csrf field must equal this cookie.
const std::string formCookie = "qf_form";

// Splits on ';', drops leading spaces of each pair, and splits once at the first '='. For example,
// "a=1; b=x=y" gives a→"1" and b→"x=y". Pairs with no '=' or an empty name are skipped. With
// duplicate names, emplace keeps the first.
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

// Every HTML answer goes through here. The policy allows no script, only the inline style that
// htmlPage writes, data: images, and form posts to this origin. Framing is refused by both
// headers.
HttpResponse page(const PageTexts& texts, int status, const std::string& title,
                  const std::string& body) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = htmlPage(texts.language(), title, texts("site_name"), body);
    response.headers = {
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'self'; "
         "frame-ancestors 'none'; base-uri 'none'"},
        {"X-Frame-Options", "DENY"},
        // Not "no-referrer": with it, browsers send "Origin: null" on the pages' own form
        // posts, which the origin check must refuse. "same-origin" names the origin to this
        // site alone and sends nothing to any other.
        {"Referrer-Policy", "same-origin"}};
    return response;
}

// 303 makes the browser follow with a GET, so reloading the result page does not resend the form.
// The body link is for clients that do not follow redirects.
HttpResponse redirect(const PageTexts& texts, const std::string& location) {
    HttpResponse response = page(texts, 303, texts("moved_title"),
                                 "<p><a href=\"" + escapeHtml(location) + "\">" +
                                     escapeHtml(texts("continue")) + "</a></p>");
    response.headers.emplace_back("Location", location);
    return response;
}

// Max-Age is in seconds. An empty value with Max-Age 0 makes the browser drop the cookie.
std::string cookieHeader(const std::string& name, const std::string& value,
                         std::int64_t maxAgeSeconds) {
    return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAgeSeconds) +
           "; Secure; HttpOnly; SameSite=Strict";
}

// Only the value is escaped; every name comes from literals in this file.
std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + escapeHtml(value) + "\">";
}

// The id equals the name so that the label points at its input. The name, type and autocomplete
// values are written as given and come from literals.
std::string field(const std::string& name, const std::string& label, const std::string& type,
                  const std::string& autocomplete, bool required = true) {
    return "<label for=\"" + name + "\">" + escapeHtml(label) + "</label><input id=\"" + name +
           "\" name=\"" + name + "\" type=\"" + type + "\" autocomplete=\"" + autocomplete + "\"" +
           (required ? " required" : "") + ">";
}

std::string button(const std::string& text) {
    return "<button type=\"submit\">" + escapeHtml(text) + "</button>";
}

std::string link(const std::string& target, const std::string& text) {
    return "<a href=\"" + escapeHtml(target) + "\">" + escapeHtml(text) + "</a>";
}

// Empty text gives no element, so callers pass "" when there is no message.
std::string paragraph(const std::string& cssClass, const std::string& text) {
    return text.empty()
               ? std::string()
               : "<p class=\"" + cssClass + "\" role=\"status\">" + escapeHtml(text) + "</p>";
}

// Truncates milliseconds to seconds. A time that GLib cannot represent gives "".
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

// A null pointer tells an absent field apart from an empty one. The pointer is valid only while
// the map lives.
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

// Per-request state. The request and store references must outlive it. session and sessionHash are
// set only when a session cookie came. now is read once, so that every check in the request uses
// the same instant.
struct WebPages::Visit {
    const HttpRequest& request;
    AccountStore& store;
    std::string language;  // of the path: "en", "ja" or "zh"
    PageTexts texts;
    std::map<std::string, std::string> cookies;
    std::map<std::string, std::string> form;
    std::optional<WebSession> session;
    std::string sessionHash;
    std::int64_t now = 0;

    // For example, "/zh/support/account/".
    std::string base() const { return "/" + language + "/support/account/"; }
};

HttpResponse WebPages::handle(const HttpRequest& request, AccountStore& store) const {
    // Trailing slash is required, and the action allows only lower-case letters, '/' and '-'. For
    // example, "/ja/support/account/otp/setup" gives ja, support/account and otp/setup, while
    // "/en/register" without a slash does not match.
    static const std::regex localized("^/(en|ja|zh)/(register|support/account)/([a-z/-]*)$");
    std::smatch match;
    const bool known = std::regex_match(request.path, match, localized);
    const std::string language = known ? match[1].str() : "en";
    // The braced values follow Visit's member order. The path family and Accept-Language together
    // choose the texts.
    Visit visit{request,
                store,
                language,
                PageTexts(pageLanguage(language, request.header("accept-language"))),
                cookies(request),
                {},
                std::nullopt,
                {},
                _accounts.clock().nowMs()};
    const PageTexts& texts = visit.texts;
    const bool post = request.method == "POST";
    if (post) {
        // A form from another site never acts here, whatever cookies it carries along. The
        // pages' own forms name this origin (see the Referrer-Policy); "null" is refused too.
        const std::string* origin = request.header("origin");
        // The comparison covers any Origin header present, "null" included.
        if (origin != nullptr && *origin != _accounts.origin()) {
            return page(texts, 403, texts("refused_title"),
                        "<p>" + escapeHtml(texts("foreign_form")) + "</p>");
        }
        // The size is checked before decoding, so an oversized body is never parsed.
        if (request.body.size() > BodyLimits::maxFormBytes) {
            return page(texts, 413, texts("refused_title"),
                        "<p>" + escapeHtml(texts("form_too_large")) + "</p>");
        }
        visit.form = decodeForm(request.body);
    }
    // The cookie is hashed before lookup. The store is given the current time alongside the hash.
    if (const auto cookie = visit.cookies.find(sessionCookie); cookie != visit.cookies.end()) {
        visit.sessionHash = sha256Hex(cookie->second);
        visit.session = store.findWebSession(visit.sessionHash, visit.now);
    }

    // These two routes lie outside the localized pattern and take GET only.
    if (request.path == "/" && !post) {
        return home(visit);
    }
    if (request.path == "/api/account/web-sso/exchange" && !post) {
        return exchange(visit);
    }
    const std::string area = known ? match[2].str() : "";
    const std::string action = known ? match[3].str() : "";
    // Only "/xx/register/" itself; a register path with anything after it gets 404.
    if (area == "register" && action.empty()) {
        return post ? registerAccount(visit) : registerPage(visit, "");
    }
    if (area == "support/account") {
        if (!post && action.empty()) {
            // No session, or a session whose account is gone, shows the sign-in form instead of an
            // error.
            if (!visit.session) {
                return signInPage(visit, "");
            }
            const auto account = store.findAccountById(visit.session->accountId);
            if (!account) {
                return signInPage(visit, "");
            }
            // done comes from the redirects below, such as "?done=password".
            const auto query = decodeForm(request.query);
            return managePage(visit, *account, formText(query, "done"), "");
        }
        if (post && action == "sign-in") {
            return signIn(visit);
        }
        // Every other POST under the account path goes to manageAction, which checks the session
        // itself.
        if (post) {
            return manageAction(visit, action);
        }
    }
    return page(texts, 404, texts("not_found_title"),
                "<p>" + escapeHtml(texts("not_found")) + "</p>");
}

// Both links point to /en/. pageLanguage then picks the visitor's language within that family from
// Accept-Language.
HttpResponse WebPages::home(const Visit& visit) const {
    const PageTexts& texts = visit.texts;
    return page(texts, 200, texts("site_name"),
                "<p>" + escapeHtml(texts("home_intro")) + "</p><ul><li>" +
                    link("/en/register/", texts("ui_quick_register")) + "</li><li>" +
                    link("/en/support/account/", texts("ui_account_management")) + "</li></ul>");
}

// Pages with a form before sign-in: the CSRF cookie is set when the visitor has none yet.
static HttpResponse withFormCookie(HttpResponse response, const std::string& token, bool isNew) {
    // An existing token is reused, so several open forms stay valid together. A new token is set
    // with a one-hour lifetime.
    if (isNew) {
        response.headers.emplace_back("Set-Cookie", cookieHeader(formCookie, token, 3600));
    }
    return response;
}

static bool formCsrfValid(const std::map<std::string, std::string>& form,
                          const std::string& expected) {
    // An empty expected token never matches, so an empty cookie and an absent csrf field cannot
    // pass together. The comparison runs in constant time.
    return !expected.empty() && equalInConstantTime(formText(form, "csrf"), expected);
}

// Turns a one-time ticket from the query into a web session. Only the ticket's hash reaches the
// store. takeTicket yields the account id and the page to open, or nothing, and the query is never
// consulted for the target.
HttpResponse WebPages::exchange(const Visit& visit) const {
    const auto query = decodeForm(visit.request.query);
    const std::string ticket = formText(query, "ticket");
    const auto taken =
        ticket.empty() ? std::nullopt : visit.store.takeTicket(sha256Hex(ticket), visit.now);
    if (!taken) {
        return page(visit.texts, 400, visit.texts("link_expired_title"),
                    "<p>" + escapeHtml(visit.texts("link_expired")) + "</p>");
    }
    return startWebSession(visit, taken->first, taken->second);
}

// Any current session is deleted first, so an earlier cookie value cannot outlive the sign-in.
// Each new session gets its own CSRF token. The lifetime is kept in milliseconds but sent in
// seconds: 3 600 000 ms becomes Max-Age=3600.
HttpResponse WebPages::startWebSession(const Visit& visit, std::int64_t accountId,
                                       const std::string& target) const {
    if (visit.session) {
        visit.store.deleteWebSession(visit.sessionHash);
    }
    const std::string cookie = randomToken();
    visit.store.createWebSession(sha256Hex(cookie), {accountId, randomToken()},
                                 visit.now + ServiceLimits::webSessionLifetime);
    HttpResponse response = redirect(visit.texts, target);
    response.headers.emplace_back(
        "Set-Cookie",
        cookieHeader(sessionCookie, cookie, ServiceLimits::webSessionLifetime / 1000));
    return response;
}

// Answers 400 when it shows an error, 200 otherwise. The form posts back to the same path under
// the visit's language.
HttpResponse WebPages::registerPage(const Visit& visit, const std::string& error) const {
    const PageTexts& texts = visit.texts;
    const auto cookie = visit.cookies.find(formCookie);
    const bool isNew = cookie == visit.cookies.end() || cookie->second.empty();
    const std::string token = isNew ? randomToken() : cookie->second;
    const std::string body =
        paragraph("error", error) + "<form method=\"post\" action=\"/" + visit.language +
        "/register/\">" + hidden("csrf", token) +
        field("username", texts("username_rules"), "text", "username") +
        field("email", texts("email_optional"), "email", "email", false) +
        field("password", texts("password_rules"), "password", "new-password") +
        field("password_again", texts("password_again"), "password", "new-password") +
        button(texts("ui_quick_register")) + "</form><p>" +
        link(visit.base(), texts("have_account")) + "</p>";
    return withFormCookie(page(texts, error.empty() ? 200 : 400, texts("register_title"), body),
                          token, isNew);
}

HttpResponse WebPages::registerAccount(const Visit& visit) const {
    const PageTexts& texts = visit.texts;
    const auto cookie = visit.cookies.find(formCookie);
    // Without the cookie, or with a mismatched field, the form is shown again with a fresh-form
    // message and nothing is counted.
    if (cookie == visit.cookies.end() || !formCsrfValid(visit.form, cookie->second)) {
        return registerPage(visit, texts("form_expired"));
    }
    // New accounts count per address, so that one address cannot fill the store; refused
    // sign-ups too, so that one address cannot try name after name to learn which are taken.
    AccountStore& store = visit.store;
    // Two counters per client address share the same window and record kinds: successful sign-ups
    // under "sign-up:" and refusals under "sign-up-refused:". Each is checked before any work is
    // done.
    const std::string address = visit.request.clientAddress;
    const std::string created = "sign-up:" + address;
    const std::string refused = "sign-up-refused:" + address;
    const std::int64_t since = visit.now - ServiceLimits::throttleWindow;
    if (store.failuresSince(created, since) >= ServiceLimits::signUpsPerAddress) {
        return registerPage(visit, texts("too_many_sign_ups"));
    }
    if (store.failuresSince(refused, since) >= ServiceLimits::refusedSignUpsPerAddress) {
        return registerPage(visit, texts("too_many_attempts"));
    }
    const std::string password = formText(visit.form, "password");
    // A mismatch counts as a refusal, like any rejected attempt.
    if (password != formText(visit.form, "password_again")) {
        store.recordFailure(refused, visit.now);
        return registerPage(visit, texts("passwords_differ"));
    }
    try {
        const std::int64_t id = _accounts.createAccount(store, formText(visit.form, "username"),
                                                        password, formText(visit.form, "email"));
        // The count is recorded only after creation succeeds, so a failed creation counts only as
        // refused.
        store.recordFailure(created, visit.now);
        return startWebSession(visit, id, visit.base() + "?done=created");
    } catch (const ApiError& error) {
        store.recordFailure(refused, visit.now);
        const std::string& code = error.code();
        // Maps the service's error code to a text key; any code not listed here shows the e-mail
        // message.
        return registerPage(visit, texts(code == "username_taken"     ? "username_taken"
                                         : code == "username_invalid" ? "username_invalid"
                                         : code == "password_invalid" ? "password_too_short"
                                                                      : "email_invalid"));
    }
}

// Like registerPage, this keeps or issues the form cookie. The intro text names the browser's
// "account management" label.
HttpResponse WebPages::signInPage(const Visit& visit, const std::string& error) const {
    const PageTexts& texts = visit.texts;
    const auto cookie = visit.cookies.find(formCookie);
    const bool isNew = cookie == visit.cookies.end() || cookie->second.empty();
    const std::string token = isNew ? randomToken() : cookie->second;
    const std::string body =
        paragraph("error", error) + "<p>" +
        escapeHtml(texts("sign_in_intro", {{"manage", texts("ui_account_management")}})) +
        "</p><form method=\"post\" action=\"" + visit.base() + "sign-in\">" +
        hidden("csrf", token) + field("username", texts("ui_account_name"), "text", "username") +
        field("password", texts("ui_password"), "password", "current-password") +
        field("code", texts("ui_security_code_optional"), "text", "one-time-code", false) +
        button(texts("ui_account_login")) + "</form><p>" +
        link("/" + visit.language + "/register/", texts("ui_quick_register")) + "</p>";
    return withFormCookie(page(texts, error.empty() ? 200 : 400, texts("ui_account_login"), body),
                          token, isNew);
}

HttpResponse WebPages::signIn(const Visit& visit) const {
    const PageTexts& texts = visit.texts;
    const auto cookie = visit.cookies.find(formCookie);
    // A missing or mismatched form token is refused before any credential check, so it costs no
    // attempt.
    if (cookie == visit.cookies.end() || !formCsrfValid(visit.form, cookie->second)) {
        return signInPage(visit, texts("form_expired"));
    }
    const std::string address = visit.request.clientAddress;
    try {
        // As the API does: an unknown name costs a verification and counts as a failure. One
        // answer for every wrong part, so that a right password with a wrong code does not
        // tell the visitor that the password was right.
        const auto account =
            _accounts.checkCredentials(visit.store, formText(visit.form, "username"),
                                       formText(visit.form, "password"), address);
        // Both a wrong password and a wrong code lead here. An account without a TOTP secret
        // ignores the code field.
        if (!account ||
            (account->totpSecret &&
             !_accounts.checkCode(visit.store, *account, formText(visit.form, "code"), address))) {
            return signInPage(visit, texts("sign_in_wrong"));
        }
        // A completed sign-in clears the account's failure count.
        _accounts.forgetFailures(visit.store, *account);
        return startWebSession(visit, account->id, visit.base());
    } catch (const ApiError&) {
        return signInPage(visit, texts("too_many_attempts"));
    }
}

// Precondition: visit.session is set, since its CSRF token goes into every form. message is the
// done value; values not in notices show nothing. error turns the status into 400.
HttpResponse WebPages::managePage(const Visit& visit, const Account& account,
                                  const std::string& message, const std::string& error) const {
    const PageTexts& texts = visit.texts;
    static const std::map<std::string, std::string> notices{{"created", "notice_created"},
                                                            {"password", "notice_password"},
                                                            {"otp_on", "notice_otp_on"},
                                                            {"otp_off", "notice_otp_off"},
                                                            {"device", "notice_device"}};
    const auto notice = notices.find(message);
    const std::string csrf = hidden("csrf", visit.session->csrfToken);
    const std::string base = visit.base();
    // The username is escaped here and the e-mail is masked, because signed_in_as inserts this
    // HTML through a placeholder without further escaping.
    std::string who = "<strong>" + escapeHtml(account.username) + "</strong>";
    if (!account.email.empty()) {
        who += " (" + escapeHtml(maskedEmail(account.email)) + ")";
    }
    std::string body = paragraph("notice", notice != notices.end() ? texts(notice->second) : "") +
                       paragraph("error", error) + "<p>" + texts("signed_in_as", {{"name", who}}) +
                       "</p><form method=\"post\" " + "action=\"" + base + "sign-out\">" + csrf +
                       button(texts("sign_out_page")) + "</form>";

    body += "<section><h2>" + escapeHtml(texts("ui_password")) +
            "</h2><form method=\"post\" action=\"" + base + "password\">" + csrf +
            field("current_password", texts("current_password"), "password", "current-password") +
            field("new_password", texts("new_password"), "password", "new-password") +
            field("new_password_again", texts("new_password_again"), "password", "new-password") +
            button(texts("change_password")) + "</form></section>";

    body += "<section><h2>" + escapeHtml(texts("second_factor")) + "</h2>";
    if (account.totpSecret) {
        body += "<p>" + escapeHtml(texts("otp_on_text")) + "</p><form method=\"post\" action=\"" +
                base + "otp/disable\">" + csrf +
                field("otp_password", texts("ui_password"), "password", "current-password") +
                button(texts("otp_turn_off")) + "</form>";
    } else {
        body += "<p>" + escapeHtml(texts("otp_off_text")) + "</p><form method=\"post\" action=\"" +
                base + "otp/setup\">" + csrf + button(texts("otp_turn_on")) + "</form>";
    }
    body += "</section>";

    body += "<section><h2>" + escapeHtml(texts("ui_devices")) +
            "</h2><table><tr><th scope=\"col\">" + escapeHtml(texts("column_platform")) +
            "</th><th scope=\"col\">" + escapeHtml(texts("column_signed_in")) +
            "</th><th scope=\"col\">" + escapeHtml(texts("column_last_seen")) +
            "</th><th scope=\"col\"></th></tr>";
    // One row per device, each with its own form naming the device. The aria-label tells screen
    // readers which device each button signs out.
    for (const Device& device : visit.store.devices(account.id)) {
        const std::string label =
            texts("device_sign_out_label",
                  {{"platform", device.platform}, {"date", dateOf(device.createdAt)}});
        body += "<tr><td>" + escapeHtml(device.platform) + "</td><td>" + dateOf(device.createdAt) +
                "</td><td>" + dateOf(device.lastSeenAt) +
                "</td><td><form method=\"post\" action=\"" + base + "devices/sign-out\">" + csrf +
                hidden("device_id", device.deviceId) + "<button type=\"submit\" aria-label=\"" +
                escapeHtml(label) + "\">" + escapeHtml(texts("ui_account_logout")) +
                "</button></form></td></tr>";
    }
    body += "</table></section>";

    // The required checkbox only guides the browser. The server itself checks confirm=yes together
    // with the password.
    body += "<section><h2>" + escapeHtml(texts("delete_heading")) + "</h2><p>" +
            escapeHtml(texts("delete_text")) + "</p><form method=\"post\" action=\"" + base +
            "delete\">" + csrf +
            field("delete_password", texts("ui_password"), "password", "current-password") +
            "<label><input type=\"checkbox\" name=\"confirm\" value=\"yes\" required "
            "style=\"width:auto\"> " +
            escapeHtml(texts("delete_confirm")) + "</label>" + button(texts("delete_heading")) +
            "</form></section>";
    return page(texts, error.empty() ? 200 : 400, texts("manage_title"), body);
}

// Shows the new secret as a QR code and as a typed address, and carries it in a hidden field to
// otp/enable. When the address does not fit a QR code the image is left out, while the address
// stays readable.
HttpResponse WebPages::otpSetupPage(const Visit& visit, const Account& account,
                                    const std::string& secret, const std::string& error) const {
    const PageTexts& texts = visit.texts;
    // The issuer is built from the host of the configured origin. When the origin cannot be parsed
    // or has no host, a fixed name stands in.
    GUri* origin = g_uri_parse(_accounts.origin().c_str(), G_URI_FLAGS_NONE, nullptr);
    const std::string host = origin != nullptr && g_uri_get_host(origin) != nullptr
                                 ? g_uri_get_host(origin)
                                 : "Quillfern";
    if (origin != nullptr) {
        g_uri_unref(origin);
    }
    const std::string address = Totp::address("Quillfern " + host, account.username, secret);
    const auto svg = qrSvg(address, texts("qr_label"));
    const std::string body =
        paragraph("error", error) + "<p>" + escapeHtml(texts("otp_instructions")) + "</p>" +
        svg.value_or("") + "<p><code>" + escapeHtml(address) +
        "</code></p><form method=\"post\" action=\"" + visit.base() + "otp/enable\">" +
        hidden("csrf", visit.session->csrfToken) + hidden("secret", secret) +
        field("code", texts("code_from_app"), "text", "one-time-code") + button(texts("turn_on")) +
        "</form><p>" + link(visit.base(), texts("ui_cancel")) + "</p>";
    return page(texts, error.empty() ? 200 : 400, texts("second_factor"), body);
}

HttpResponse WebPages::manageAction(const Visit& visit, const std::string& action) const {
    const PageTexts& texts = visit.texts;
    // Every account action needs a live session and that session's own token in the form. Failing
    // either shows the sign-in form.
    if (!visit.session || !formCsrfValid(visit.form, visit.session->csrfToken)) {
        return signInPage(visit, texts("session_expired"));
    }
    AccountStore& store = visit.store;
    const auto account = store.findAccountById(visit.session->accountId);
    if (!account) {
        return signInPage(visit, "");
    }
    const std::string address = visit.request.clientAddress;
    const std::string base = visit.base();
    try {
        // Deletes only this session, and expires the cookie in the same answer.
        if (action == "sign-out") {
            store.deleteWebSession(visit.sessionHash);
            HttpResponse response = redirect(texts, base);
            response.headers.emplace_back("Set-Cookie", cookieHeader(sessionCookie, "", 0));
            return response;
        }
        if (action == "password") {
            if (!_accounts.checkPassword(store, *account, formText(visit.form, "current_password"),
                                         address)) {
                return managePage(visit, *account, "", texts("current_password_wrong"));
            }
            const std::string next = formText(visit.form, "new_password");
            if (next != formText(visit.form, "new_password_again")) {
                return managePage(visit, *account, "", texts("new_passwords_differ"));
            }
            // The new password is stored only after the current one is confirmed and both new
            // fields agree.
            store.setPasswordHash(account->id, _accounts.hashPassword(next));
            // Whoever held the old password is signed out everywhere: the browsers' sessions
            // and every other web session; this page's own stays, to show the result.
            store.deleteSessionsOf(account->id);
            store.deleteWebSessionsOf(account->id, visit.sessionHash);
            return redirect(texts, base + "?done=password");
        }
        // Setup and enable apply only while no secret is stored. Otherwise they fall through to
        // the plain redirect at the end.
        if (action == "otp/setup" && !account->totpSecret) {
            return otpSetupPage(visit, *account, Totp::newSecret(), "");
        }
        if (action == "otp/enable" && !account->totpSecret) {
            // The new secret travels in the form until the app proves it has it; nothing is
            // stored before that.
            static const std::regex base32("^[A-Z2-7]{32}$");
            const std::string secret = formText(visit.form, "secret");
            if (!std::regex_match(secret, base32)) {
                // A malformed secret cannot be trusted to match any app, so setup starts over with
                // a new one.
                return otpSetupPage(visit, *account, Totp::newSecret(), texts("start_again"));
            }
            if (!Totp::matchingStep(secret, formText(visit.form, "code"), visit.now)) {
                // A wrong code keeps the same secret, so the app that already scanned it still
                // produces valid codes.
                return otpSetupPage(visit, *account, secret, texts("code_wrong"));
            }
            store.setTotpSecret(account->id, secret);
            return redirect(texts, base + "?done=otp_on");
        }
        // Turning the second factor off needs the password, so an open session alone cannot remove
        // it.
        if (action == "otp/disable" && account->totpSecret) {
            if (!_accounts.checkPassword(store, *account, formText(visit.form, "otp_password"),
                                         address)) {
                return managePage(visit, *account, "", texts("password_wrong"));
            }
            store.setTotpSecret(account->id, std::nullopt);
            return redirect(texts, base + "?done=otp_off");
        }
        if (action == "devices/sign-out") {
            // The account id limits the deletion to this account's own devices.
            store.deleteDevice(account->id, formText(visit.form, "device_id"));
            return redirect(texts, base + "?done=device");
        }
        if (action == "delete") {
            if (formText(visit.form, "confirm") != "yes" ||
                !_accounts.checkPassword(store, *account, formText(visit.form, "delete_password"),
                                         address)) {
                return managePage(visit, *account, "", texts("password_wrong"));
            }
            // The answer is a plain page, not a redirect, since the account page no longer exists.
            // The session cookie is expired with it.
            store.deleteAccount(account->id);
            HttpResponse response = page(texts, 200, texts("deleted_title"),
                                         "<p>" + escapeHtml(texts("deleted_text")) + "</p>");
            response.headers.emplace_back("Set-Cookie", cookieHeader(sessionCookie, "", 0));
            return response;
        }
    } catch (const ApiError& error) {
        // A 429 shows too many attempts; any other service error shows the short-password text.
        return managePage(
            visit, *account, "",
            texts(error.status() == 429 ? "too_many_attempts" : "new_password_too_short"));
    }
    // Reached by unknown actions and by OTP actions that do not fit the account's current state.
    return redirect(texts, base);
}

}  // namespace quillfern::server
