#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "async/g_bytes_ptr.h"
#include "async/g_object_ptr.h"
#include "request_figures.h"

typedef struct _SoupSession SoupSession;

namespace quillfern::bench {

// One sync phase of a browser: its cycles (pull every page, then push 1,000 bookmarks in slices
// of 50), the first starting `startMs` after the phase starts, the next at once after the last.
struct SyncPhasePlan {
    int cycles = 1;
    double startMs = 0;
};

struct BrowserPlan {
    std::string origin;
    std::string user;
    int id = 0;  // makes its bookmarks its own
    std::vector<SyncPhasePlan> phases;
};

// One browser as the sync sees it: a chain of requests, each sent when the previous one answers,
// on its client thread's main context. Its push bodies are written before the timed phases, so
// that the client spends its time on the wire and not on building JSON.
class SimulatedBrowser {
  public:
    static constexpr int bookmarksPerCycle = 1000;
    static constexpr int slice = 50;

    // Makes its own HTTP session (one browser, one session, as in a browser), whose
    // connections stay open between requests, on the thread's default main context.
    SimulatedBrowser(GTlsDatabase* trust, BrowserPlan plan, int& running);
    SimulatedBrowser(const SimulatedBrowser&) = delete;
    SimulatedBrowser& operator=(const SimulatedBrowser&) = delete;

    void signIn(RequestFigures& figures);
    // Starts the cycles of its plan's sync phase `phase`, at the plan's time after `phaseStart`.
    void startSync(std::size_t phase, RequestFigures& figures,
                   std::chrono::steady_clock::time_point phaseStart);

  private:
    enum class Kind { signIn, pull, push };

    void send(const char* method, const std::string& path, GBytes* body, Kind kind);
    static void onAnswer(GObject* session, GAsyncResult* result, gpointer self);
    void next(const std::string& answer);
    void fail(const std::string& why);
    static gboolean onStartTime(gpointer self);
    void pull();
    void push();

    GObjectPtr<SoupSession> _session;
    BrowserPlan _plan;
    RequestFigures* _figures = nullptr;
    int& _running;
    std::vector<std::vector<GBytesPtr>> _pushBodies;  // [cycle, counted over all phases][slice]
    std::string _token;
    std::int64_t _cursor = 0;
    std::size_t _cycle = 0;
    std::size_t _phaseEnd = 0;  // the first cycle of the next phase
    std::size_t _slice = 0;
    Kind _kind = Kind::signIn;
    std::chrono::steady_clock::time_point _sent;
};

}  // namespace quillfern::bench
