#pragma once

#include "async/cancellable.h"
#include "platform/secure_store.h"

namespace quillfern {

// The secure store on the desktop keyring (Secret Service through libsecret): one item per key
// in the default (login) collection, the secret text alone as the item's value. Every call is
// asynchronous, so a keyring that asks to be unlocked never blocks the main loop. Failures
// carry libsecret's message, never the secret.
class LibsecretSecureStore : public SecureStore {
  public:
    LibsecretSecureStore() = default;

    Task<std::optional<std::string>> read(std::string key) override;
    Task<void> write(std::string key, std::string secret) override;
    Task<void> remove(std::string key) override;

  private:
    Cancellable _cancellable;
};

}  // namespace quillfern
