/*
 * Runs one share of the simulated browsers on a thread with its own GLib main context, and keeps
 * that thread in step with the others and the main thread through the shared barrier. The
 * constructor sizes `_figures` before the thread starts, and `run` fills it phase by phase.
 */
#include "client_thread.h"

#include <libsoup/soup.h>

#include <memory>

#include "async/g_object_ptr.h"

namespace quillfern::bench {

// `_thread` is declared last, so the thread starts only after the plans, the gate reference and
// the per-phase figures are in place. `_figures` gets one slot for sign-in plus one per sync phase
// of the first plan.
ClientThread::ClientThread(std::vector<BrowserPlan> plans, const std::string& trustFile,
                           std::barrier<>& gate)
    : _plans(std::move(plans)),
      _trustFile(trustFile),
      _gate(gate),
      _figures(1 + (_plans.empty() ? 0 : _plans.front().phases.size())),
      _thread([this] { run(); }) {}

ClientThread::~ClientThread() {
    _thread.join();
}

void ClientThread::run() {
    GMainContext* context = g_main_context_new();
    // Made the thread's default, so what this thread creates from here on uses this context and
    // not the global one.
    g_main_context_push_thread_default(context);
    int running = 0;
    {
        auto trust =
            GObjectPtr<GTlsDatabase>::adopt(g_tls_file_database_new(_trustFile.c_str(), nullptr));
        std::vector<std::unique_ptr<SimulatedBrowser>> browsers;
        for (auto& plan : _plans) {
            browsers.push_back(std::make_unique<SimulatedBrowser>(trust.get(), plan, running));
        }
        // `running` is shared by reference with every browser; the context is turned until it is
        // back at zero.
        const auto finish = [&]() {
            while (running > 0) {
                g_main_context_iteration(context, TRUE);
            }
        };
        _gate.arrive_and_wait();  // ready
        _gate.arrive_and_wait();  // started
        for (auto& browser : browsers) {
            browser->signIn(_figures[0]);
        }
        finish();
        _gate.arrive_and_wait();  // finished
        // Skips slot 0 (sign-in), so `phase` counts the sync phases from 0.
        for (std::size_t phase = 0; phase + 1 < _figures.size(); ++phase) {
            _gate.arrive_and_wait();  // started
            // All browsers of the phase share this one start instant.
            const auto start = std::chrono::steady_clock::now();
            for (auto& browser : browsers) {
                browser->startSync(phase, _figures[phase + 1], start);
            }
            finish();
            _gate.arrive_and_wait();  // finished
        }
    }
    // Drains what is still pending once the browsers and the trust database have been destroyed,
    // before the context is released.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

}  // namespace quillfern::bench
