#include "account/browser_account_service.h"

namespace quillfern {

BrowserAccountService::BrowserAccountService(SecureStore& secureStore, BrowserAccountOptions options)
    : _secureStore(secureStore), _options(std::move(options)) {
    if (_options.origin.empty()) {
        _options.origin = QUILLFERN_ACCOUNT_ORIGIN;
    }
}

BrowserAccountService::~BrowserAccountService() = default;

}  // namespace quillfern
