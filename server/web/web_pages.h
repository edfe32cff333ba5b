#pragma once

#include <map>
#include <optional>
#include <string>

#include "http/http_exchange.h"
#include "service/account_service.h"
#include "web/page_texts.h"

namespace quillfern::server {

// The account site, server-rendered without script: the home page, sign-up
// ("/LANG/register/"), the single-sign-on exchange and the management page
// ("/LANG/support/account/") with password, second factor, devices and account deletion.
// Every form carries a CSRF token: the web session's own, or before sign-in one that must match
// a cookie; a POST from another origin is refused. The pages speak the browser's eleven
// languages (web/page_language.h).
class WebPages {
  public:
    explicit WebPages(const AccountService& accounts) : _accounts(accounts) {}

    HttpResponse handle(const HttpRequest& request, AccountStore& store) const;

  private:
    struct Visit;

    HttpResponse home(const Visit& visit) const;
    HttpResponse exchange(const Visit& visit) const;
    HttpResponse registerPage(const Visit& visit, const std::string& error) const;
    HttpResponse registerAccount(const Visit& visit) const;
    HttpResponse signInPage(const Visit& visit, const std::string& error) const;
    HttpResponse signIn(const Visit& visit) const;
    HttpResponse managePage(const Visit& visit, const Account& account, const std::string& message,
                            const std::string& error) const;
    HttpResponse manageAction(const Visit& visit, const std::string& action) const;
    HttpResponse otpSetupPage(const Visit& visit, const Account& account, const std::string& secret,
                              const std::string& error) const;

    HttpResponse startWebSession(const Visit& visit, std::int64_t accountId,
                                 const std::string& target) const;

    const AccountService& _accounts;
};

}  // namespace quillfern::server
