#pragma once

#include <string>
#include <vector>

#include "async/cancellable.h"
#include "async/g_object_ptr.h"
#include "platform/profile_paths.h"
#include "platform/secure_store.h"

typedef struct _SecretItem SecretItem;

namespace quillfern {

// The secure store on the desktop keyring (Secret Service through libsecret): one item per key
// and profile in the default (login) collection, the secret text alone as the item's value. An
// item carries the key under "key" and the profile's data folder under "profile", so profiles
// on one machine never see each other's secrets.
//
// Items written before profiles were told apart carry no "profile". The default profile takes
// such an item over the first time it reads its key (keeping it under its own profile unless it
// already has one) and deletes it; other profiles never see it.
//
// Every call is asynchronous, so a keyring that asks to be unlocked never blocks the main loop.
// Failures carry libsecret's message, never the secret.
class LibsecretSecureStore : public SecureStore {
  public:
    explicit LibsecretSecureStore(const ProfilePaths& profile);

    Task<std::optional<std::string>> read(std::string key) override;
    Task<void> write(std::string key, std::string secret) override;
    Task<void> remove(std::string key) override;

  private:
    // The items of `key` without a profile, and the secret of the first of them.
    struct Unprofiled {
        std::vector<GObjectPtr<SecretItem>> items;
        std::optional<std::string> secret;
    };
    Task<Unprofiled> _findUnprofiled(const std::string& key);
    Task<void> _delete(std::vector<GObjectPtr<SecretItem>> items);

    std::string _profile;
    bool _adoptsUnprofiled;
    Cancellable _cancellable;
};

}  // namespace quillfern
