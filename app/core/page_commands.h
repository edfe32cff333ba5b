#pragma once

#include <string>

#include "async/lifetime.h"
#include "core/browser_home_state.h"

namespace quillfern {

// The commands on the current tab's page, whoever gives them: the toolbar's buttons, the
// keys, the start page and the address field. Each starts its work and returns; a failure is
// written to the debug log. A blank tab, or a page whose view has not reported yet, has no
// page to act on, and then the page commands do nothing.
class PageCommands {
  public:
    explicit PageCommands(BrowserHomeState& state);

    // Back and forward ask the page first and act only when it has somewhere to go.
    void goBack();
    void goForward();
    void reload();
    // Reloads the page and everything in it from the network, not from the cache.
    void reloadBypassingCache();
    void stopLoading();
    // Stops the load while one runs, else reloads: the toolbar's one button for both.
    void reloadOrStop();
    // Opens typed text, an address or a search, in the current tab.
    void open(std::string text);

  private:
    Task<void> step(bool back);

    BrowserHomeState& _state;
    Lifetime _lifetime;
};

}  // namespace quillfern
