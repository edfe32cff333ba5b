/*
 * Drives one simulated browser against the server as a chain of asynchronous libsoup requests: a
 * sign-in, then for each cycle pulls until has_more is not true, then the cycle's prebuilt push
 * slices one after another. Every answer arrives in onAnswer, which records its latency by request
 * kind in the current RequestFigures, then either counts a failure or passes the answer to next,
 * which picks the following request. The shared `running` counter rises when signIn or startSync
 * begins work and falls on a successful sign-in, on the end of a phase's last cycle, or on a
 * failure. A single _kind and _sent allow only one request in flight per browser.
 */
#include "simulated_browser.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "async/g_error_ptr.h"

namespace quillfern::bench {
namespace {

using Steady = std::chrono::steady_clock;

GBytesPtr bytesOf(const std::string& text) {
    return GBytesPtr(g_bytes_new(text.data(), text.size()));
}

// A push body of `count` bookmarks, as the browser's light sync writes them.
std::string pushBody(int browser, int first, int count, std::int64_t createdAt,
                     std::int64_t updatedAt) {
    nlohmann::ordered_json changes = nlohmann::ordered_json::array();
    for (int n = first; n < first + count; ++n) {
        char id[40];
        // The browser in 8 hex digits and n padded to 12 decimal digits: browser 3, bookmark 7
        // gives "00000003-0000-4000-8000-000000000007", unique per browser and bookmark.
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012d", browser, n);
        changes.push_back({{"kind", "bookmark"},
                           {"value",
                            {{"bookmark_id", id},
                             {"title", "Bookmark " + std::to_string(n)},
                             {"url", "https://example.com/page/" + std::to_string(n)},
                             {"folder_id", ""},
                             {"sort_order", n},
                             {"created_at", createdAt},
                             {"updated_at", updatedAt},
                             {"deleted", false}}}});
    }
    // ordered_json keeps the keys in the order they were added.
    return nlohmann::ordered_json{{"changes", changes}}.dump();
}

// The number after `"name":` at its last place in a JSON text. The answers read here end with
// their own members ("cursor", "has_more") after the records, and no record holds these names.
std::string lastMember(const std::string& answer, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    // rfind takes the last occurrence. An answer ending ..."cursor":42,"has_more":false} gives
    // "42" for cursor and "false" for has_more. An absent name gives "".
    const auto at = answer.rfind(key);
    if (at == std::string::npos) {
        return "";
    }
    const auto start = at + key.size();
    const auto end = answer.find_first_of(",}", start);
    return answer.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

SimulatedBrowser::SimulatedBrowser(GTlsDatabase* trust, BrowserPlan plan, int& running)
    : _session(GObjectPtr<SoupSession>::adopt(soup_session_new_with_options(
          "tls-database", trust, "timeout", 300, "idle-timeout", 0, nullptr))),
      _plan(std::move(plan)),
      _running(running) {
    // Milliseconds since the epoch, shared by every body so only updated_at differs between
    // cycles.
    const std::int64_t now = g_get_real_time() / 1000;
    int cycles = 0;
    for (const auto& phase : _plan.phases) {
        cycles += phase.cycles;
    }
    // One entry per cycle across all phases. Phases of 2 and 3 cycles give 5 entries, each of 1000
    // / 50 = 20 bodies.
    for (int cycle = 0; cycle < cycles; ++cycle) {
        auto& bodies = _pushBodies.emplace_back();
        for (int first = 0; first < bookmarksPerCycle; first += slice) {
            // Each cycle changes every bookmark again, so every push is stored.
            bodies.push_back(bytesOf(pushBody(_plan.id, first, slice, now, now + cycle)));
        }
    }
}

void SimulatedBrowser::signIn(RequestFigures& figures) {
    _figures = &figures;
    // Lowered again in next once the sign-in succeeds, or in fail.
    ++_running;
    GBytesPtr body =
        bytesOf(nlohmann::json{{"username", _plan.user}, {"password", "bench password"}}.dump());
    send("POST", "/api/account/login", body.get(), Kind::signIn);
}

void SimulatedBrowser::startSync(std::size_t phase, RequestFigures& figures,
                                 Steady::time_point phaseStart) {
    if (_token.empty()) {
        return;  // its sign-in failed, counted already
    }
    _figures = &figures;
    const SyncPhasePlan& plan = _plan.phases[phase];
    // _cycle carries on from earlier phases: after a 2-cycle phase it is 2, so a following 3-cycle
    // phase ends at 5.
    _phaseEnd = _cycle + static_cast<std::size_t>(plan.cycles);
    ++_running;
    const double waited =
        std::chrono::duration<double, std::milli>(Steady::now() - phaseStart).count();
    // If the start time has already passed, the pull goes out now. Otherwise a timer covers the
    // rest: startMs 500 with 120 ms waited gives a 380 ms timer, with any fraction truncated.
    if (plan.startMs <= waited) {
        pull();
        return;
    }
    GSource* timer = g_timeout_source_new(static_cast<guint>(plan.startMs - waited));
    // The browser is passed as a raw pointer, so it must outlive the pending timer.
    g_source_set_callback(timer, &SimulatedBrowser::onStartTime, this, nullptr);
    g_source_attach(timer, g_main_context_get_thread_default());
    // The attached context holds its own reference. Returning G_SOURCE_REMOVE from onStartTime
    // then destroys the source after one firing.
    g_source_unref(timer);
}

gboolean SimulatedBrowser::onStartTime(gpointer self) {
    static_cast<SimulatedBrowser*>(self)->pull();
    return G_SOURCE_REMOVE;
}

void SimulatedBrowser::send(const char* method, const std::string& path, GBytes* body, Kind kind) {
    auto message =
        GObjectPtr<SoupMessage>::adopt(soup_message_new(method, (_plan.origin + path).c_str()));
    if (!_token.empty()) {
        soup_message_headers_append(soup_message_get_request_headers(message.get()),
                                    "Authorization", ("Bearer " + _token).c_str());
    }
    if (body != nullptr) {
        soup_message_set_request_body_from_bytes(message.get(), "application/json", body);
    }
    if (kind == Kind::push) {
        // libsoup sends a request of a method that is not idempotent on a new connection, so
        // without this flag each push paid a TCP and TLS handshake on both sides. A push is
        // idempotent: the same change pushed again is stored once.
        soup_message_add_flags(message.get(), SOUP_MESSAGE_IDEMPOTENT);
    }
    // Overwritten for each request; onAnswer reads them back to file the latency under the right
    // kind.
    _kind = kind;
    _sent = Steady::now();
    soup_session_send_and_read_async(_session.get(), message.get(), G_PRIORITY_DEFAULT, nullptr,
                                     &SimulatedBrowser::onAnswer, this);
}

void SimulatedBrowser::onAnswer(GObject* session, GAsyncResult* result, gpointer self) {
    auto* browser = static_cast<SimulatedBrowser*>(self);
    // Measured before the result is finished, so failed requests are timed and recorded too.
    const double ms =
        std::chrono::duration<double, std::milli>(Steady::now() - browser->_sent).count();
    switch (browser->_kind) {
        case Kind::signIn:
            browser->_figures->signInMs.push_back(ms);
            break;
        case Kind::pull:
            browser->_figures->pullMs.push_back(ms);
            break;
        case Kind::push:
            browser->_figures->pushMs.push_back(ms);
            break;
    }
    GErrorPtr error;
    GBytesPtr bytes(soup_session_send_and_read_finish(SOUP_SESSION(session), result, error.out()));
    if (!bytes) {
        browser->fail(error->message);
        return;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    const std::string answer(data, size);
    // Any answer that does not begin exactly with {"ok":true fails, keeping at most its first 200
    // characters.
    if (!answer.starts_with("{\"ok\":true")) {
        browser->fail(answer.substr(0, 200));
        return;
    }
    browser->next(answer);
}

void SimulatedBrowser::fail(const std::string& why) {
    // Only the first failure's text is kept, but every failure is counted. fail sends nothing
    // more, so it ends this browser's chain.
    if (_figures->firstFailure.empty()) {
        _figures->firstFailure = why;
    }
    ++_figures->failures;
    --_running;
}

void SimulatedBrowser::next(const std::string& answer) {
    switch (_kind) {
        case Kind::signIn:
            // A missing token leaves it empty, so startSync later skips this browser.
            _token = nlohmann::json::parse(answer).value("session_token", "");
            --_running;  // signed in: waits for the others before syncing
            return;
        case Kind::pull:
            // The next pull resumes from this cursor, and later cycles start from it as well.
            _cursor = std::stoll(lastMember(answer, "cursor"));
            if (lastMember(answer, "has_more") == "true") {
                pull();
            } else {
                // Restarts the slice index for the current cycle's bodies.
                _slice = 0;
                push();
            }
            return;
        case Kind::push:
            // push already advanced _slice, so equality with the cycle's 20 bodies means all have
            // been sent.
            if (_slice < _pushBodies[_cycle].size()) {
                push();
            } else if (++_cycle < _phaseEnd) {
                pull();
            } else {
                --_running;
            }
            return;
    }
}

void SimulatedBrowser::pull() {
    send("GET", "/api/account/browser/sync?cursor=" + std::to_string(_cursor), nullptr, Kind::pull);
}

void SimulatedBrowser::push() {
    // The post-increment selects the current slice's body and points _slice at the next one.
    send("POST", "/api/account/browser/sync", _pushBodies[_cycle][_slice++].get(), Kind::push);
}

}  // namespace quillfern::bench
