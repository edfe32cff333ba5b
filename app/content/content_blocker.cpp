/*
 * Turns the built-in rule list into a compiled WebKit filter. `rules()` makes sure only one load
 * runs at a time, `loadOrCompile()` reads the store and compiles only when the store has nothing
 * usable, and `removeStale()` then deletes older stored versions. `_working` and `_filter` decide
 * which path a call takes. Callers that arrive during a load queue in `_waiting` and get that
 * load's result or failure. Cancellation reported by GIO becomes `Cancelled`.
 */
#include "content/content_blocker.h"

#include <stdexcept>

#include "async/cancelled.h"
#include "async/g_bytes_ptr.h"
#include "async/g_char_ptr.h"
#include "async/g_error_ptr.h"
#include "async/gio_call.h"
#include "content/basic_blockers.h"

namespace quillfern {
namespace {

constexpr const char* kIdentifierPrefix = "basic-blockers-";

bool isCancellation(const GErrorPtr& error) {
    return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

ContentBlocker::ContentBlocker(std::filesystem::path storePath)
    : _store(GObjectPtr<WebKitUserContentFilterStore>::adopt(
          webkit_user_content_filter_store_new(storePath.c_str()))) {}

std::string ContentBlocker::identifier() {
    GCharPtr hash(g_compute_checksum_for_string(G_CHECKSUM_SHA256, basicBlockers().c_str(), -1));
    // Only the first 16 hex characters of the SHA-256 digest go into the identifier, so any edit
    // to the rule text gives a new one.
    return kIdentifierPrefix + std::string(hash.get(), 16);
}

Task<ContentFilter> ContentBlocker::rules() {
    if (_filter) {
        co_return _filter;
    }
    // This call parks a Completion and waits. The running call completes or fails it, so every
    // caller sees one outcome.
    if (_working) {
        Completion<ContentFilter> done;
        _waiting.push_back(done);
        co_return co_await done;
    }
    _working = true;
    // Checked after the await and before any member is touched. If it reports not alive, the call
    // throws without using `_filter` or `_waiting`.
    auto alive = _lifetime.watch();
    std::exception_ptr failure;
    ContentFilter filter;
    try {
        // The failure is caught rather than left to propagate, so `_working` is reset and the
        // queued callers receive it too.
        filter = co_await loadOrCompile();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.alive()) {
        throw Cancelled();
    }
    // On failure `filter` is empty, so `_filter` stays null and the next call starts a fresh
    // attempt.
    _filter = std::move(filter);
    _working = false;
    // `_waiting` is emptied before the loop, so a waiter that starts a new call while being
    // completed cannot change the list being walked.
    for (auto& waiter : std::exchange(_waiting, {})) {
        failure ? waiter.fail(failure) : waiter.complete(_filter);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Copied before the next await, so the value returned does not read `_filter` afterwards.
    ContentFilter result = _filter;
    co_await removeStale();
    co_return result;
}

Task<ContentFilter> ContentBlocker::loadOrCompile() {
    auto store = GObjectPtr<WebKitUserContentFilterStore>::retain(_store.get());
    auto cancellable = GObjectPtr<GCancellable>::retain(_cancellable.get());
    std::string id = identifier();
    // The lambda captures locals by reference; the retained `store` and `cancellable` keep both
    // objects valid across the await.
    auto loaded = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        webkit_user_content_filter_store_load(store.get(), id.c_str(), cancellable.get(), done,
                                              data);
    });
    GErrorPtr error;
    auto filter = ContentFilter::adopt(
        webkit_user_content_filter_store_load_finish(store.get(), loaded.get(), error.out()));
    if (filter) {
        co_return filter;
    }
    // Any load error other than cancellation falls through to compiling.
    if (isCancellation(error)) {
        throw Cancelled();
    }
    // Not stored yet, or stored by an engine that cannot read it any more: compile.
    const std::string& source = basicBlockers();
    // `g_bytes_new_static` does not copy, which relies on `basicBlockers()` returning the same
    // string for the program's life.
    GBytesPtr bytes(g_bytes_new_static(source.data(), source.size()));
    auto saved = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        webkit_user_content_filter_store_save(store.get(), id.c_str(), bytes.get(),
                                              cancellable.get(), done, data);
    });
    filter = ContentFilter::adopt(
        webkit_user_content_filter_store_save_finish(store.get(), saved.get(), error.out()));
    if (!filter) {
        if (isCancellation(error)) {
            throw Cancelled();
        }
        throw ContentBlockerError(std::string("content blockers do not compile: ") +
                                  (error ? error->message : "unknown error"));
    }
    co_return filter;
}

Task<void> ContentBlocker::removeStale() {
    // Earlier versions of the rules stay in the store until removed; nothing reads them again.
    auto store = GObjectPtr<WebKitUserContentFilterStore>::retain(_store.get());
    auto cancellable = GObjectPtr<GCancellable>::retain(_cancellable.get());
    auto fetched = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
        webkit_user_content_filter_store_fetch_identifiers(store.get(), cancellable.get(), done,
                                                           data);
    });
    gchar** ids =
        webkit_user_content_filter_store_fetch_identifiers_finish(store.get(), fetched.get());
    std::vector<std::string> stale;
    std::string current = identifier();
    // `ids` may be null when the fetch fails; the loop then treats it as empty.
    for (gchar** id = ids; id != nullptr && *id != nullptr; ++id) {
        std::string text = *id;
        // Only identifiers with this prefix are considered, so other filters in the store are left
        // alone.
        if (text.starts_with(kIdentifierPrefix) && text != current) {
            stale.push_back(text);
        }
    }
    g_strfreev(ids);
    for (const auto& id : stale) {
        auto removed = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            webkit_user_content_filter_store_remove(store.get(), id.c_str(), cancellable.get(),
                                                    done, data);
        });
        GErrorPtr error;
        // A failed removal is ignored; that identifier is listed again the next time this runs.
        webkit_user_content_filter_store_remove_finish(store.get(), removed.get(), error.out());
    }
}

}  // namespace quillfern
