/*
 * Copies an input stream into an output stream, overlapping each read with the write of the piece
 * before it. copyStream reads into one buffer while startWrite writes the other, then swaps the
 * two. Each turn waits for the read, then for the pending write, counts that write's bytes and
 * reports progress, and only then looks at the read's result. startWrite keeps its buffer and a
 * reference to the stream in a heap record that the GIO callback frees. It reports errors as text,
 * with "cancelled" standing for cancellation. throwFor maps a GIO error to Cancelled or
 * DownloadError.
 */
#include "content/download_stream.h"

#include <memory>
#include <vector>

#include "async/cancelled.h"
#include "async/completion.h"
#include "async/g_error_ptr.h"
#include "async/g_object_ptr.h"
#include "async/gio_call.h"
#include "content/download_error.h"

namespace quillfern {
namespace {

// With two buffers of 1 MiB each, at most 2 MiB of the stream is held at a time.
constexpr std::size_t kPieceSize = 1 << 20;

using Piece = std::vector<char>;

[[noreturn]] void throwFor(const GErrorPtr& error) {
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        throw Cancelled();
    }
    // A failure that left no GError still throws, with a generic message.
    throw DownloadError(error ? error->message : "Download failed");
}

// Starts writing all of `piece`; the completion answers with the error text, "" for success.
// The piece and the stream are held until the write ends, even when nobody waits any more.
Completion<std::string> startWrite(GOutputStream* to, std::shared_ptr<Piece> piece,
                                   std::size_t size, GCancellable* cancellable) {
    struct Write {
        GObjectPtr<GOutputStream> stream;
        std::shared_ptr<Piece> piece;
        Completion<std::string> done;
    };
    // The record keeps the piece and a reference to the stream alive until the callback deletes
    // it.
    auto* write = new Write{GObjectPtr<GOutputStream>::retain(to), std::move(piece), {}};
    // Taken before the call, because once the call is made `write` belongs to the callback, which
    // deletes it.
    Completion<std::string> done = write->done;
    g_output_stream_write_all_async(
        to, write->piece->data(), size, G_PRIORITY_DEFAULT, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Write> finished(static_cast<Write*>(data));
            GErrorPtr error;
            g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, error.out());
            finished->done.complete(
                error ? (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)
                             ? std::string("cancelled")
                             : std::string(error->message))
                      : std::string());
        },
        write);
    return done;
}

}  // namespace

Task<std::int64_t> copyStream(GInputStream* from, GOutputStream* to, GCancellable* cancellable,
                              std::function<void(std::int64_t)> progress) {
    // Two buffers: one receives the next read while the other is still being written.
    auto reading = std::make_shared<Piece>(kPieceSize);
    auto writing = std::make_shared<Piece>(kPieceSize);
    std::optional<Completion<std::string>> pendingWrite;
    std::int64_t written = 0;
    std::size_t pendingSize = 0;
    for (;;) {
        // read_all fills the whole piece unless the stream ends, so a short piece comes only at
        // the end, and the read after it gives 0.
        auto result = co_await gioCall([&](GAsyncReadyCallback done, gpointer data) {
            g_input_stream_read_all_async(from, reading->data(), reading->size(),
                                          G_PRIORITY_DEFAULT, cancellable, done, data);
        });
        GErrorPtr readError;
        gsize size = 0;
        bool readOk = g_input_stream_read_all_finish(from, result.get(), &size, readError.out());
        // The previous write ran while this read did; wait for it only now, so the two overlap.
        if (pendingWrite) {
            std::string writeError = co_await *pendingWrite;
            pendingWrite.reset();
            if (writeError == "cancelled") {
                throw Cancelled();
            }
            if (!writeError.empty()) {
                throw DownloadError(writeError);
            }
            // Only writes that have finished are counted, so `written` and progress never include
            // bytes still in flight.
            written += static_cast<std::int64_t>(pendingSize);
            if (progress) {
                progress(written);
            }
        }
        if (!readOk) {
            throwFor(readError);
        }
        // Example: 2.5 MiB of input reads 1 MiB, 1 MiB, 0.5 MiB, then 0. The last write has
        // already been awaited, so this returns 2621440.
        if (size == 0) {
            co_return written;
        }
        // After the swap, `writing` holds the piece just read and `reading` is the buffer whose
        // write has already finished.
        std::swap(reading, writing);
        pendingSize = size;
        pendingWrite = startWrite(to, writing, size, cancellable);
    }
}

}  // namespace quillfern
