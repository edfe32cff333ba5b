/*
 * Wraps a socket connection in an I/O stream whose input side reads through to the base and
 * follows the TLS record framing, while its output side is the base's own, untouched. The TLS
 * layer reads either through guardRead or, from the main loop, through the pollable functions, and
 * both hand every received chunk to checked and follow. wrap builds the pair of objects, and arm
 * later sets an atomic flag on the input. From then on, a handshake record header in the incoming
 * bytes resets the socket and fails that read. The framing state lives in GuardInput and carries
 * over from one read to the next.
 */
#include "http/renegotiation_guard.h"

#include <sys/socket.h>

namespace quillfern::server {
namespace {

constexpr guint8 handshakeRecord = 22;
// A TLS record header is one type byte, two version bytes and a two-byte big-endian length, which
// follow reads as header[0], header[3] and header[4].
constexpr int recordHeaderBytes = 5;

// The reading side: passes bytes through and follows the TLS record framing.
struct GuardInput {
    GInputStream parent;
    GInputStream* base;
    GSocket* socket;
    // Nonzero once arm has run; it is only touched through glib's atomic functions.
    gint armed;
    guint8 header[recordHeaderBytes];
    // headerFill counts the header bytes collected so far and bodyLeft is the record body still to
    // skip; both survive between reads, so a header split across two reads is completed by the
    // next one.
    int headerFill;
    gsize bodyLeft;
};

struct GuardInputClass {
    GInputStreamClass parent;
};

void guardInputPollableInit(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(GuardInput, guard_input, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, guardInputPollableInit))

#define GUARD_INPUT(object) \
    (G_TYPE_CHECK_INSTANCE_CAST((object), guard_input_get_type(), GuardInput))

// False when the bytes bring a handshake record after the guard was armed.
bool follow(GuardInput* input, const guint8* data, gsize size) {
    gsize at = 0;
    // Example: the bytes 17 03 03 00 20 complete a header of type 23 with length 0x0020 = 32, so
    // the next 32 bytes are skipped as body, whichever reads they arrive in.
    while (at < size) {
        if (input->bodyLeft > 0) {
            const gsize skipped = MIN(input->bodyLeft, size - at);
            input->bodyLeft -= skipped;
            at += skipped;
            continue;
        }
        input->header[input->headerFill++] = data[at++];
        if (input->headerFill < recordHeaderBytes) {
            continue;
        }
        input->headerFill = 0;
        // Example: length bytes 01 00 give 256 body bytes to skip before the next header.
        input->bodyLeft = (static_cast<gsize>(input->header[3]) << 8) | input->header[4];
        // Before arm, handshake records pass, which lets the first handshake through; the header
        // is judged only once all five of its bytes are in.
        if (input->header[0] == handshakeRecord && g_atomic_int_get(&input->armed)) {
            return false;
        }
    }
    return true;
}

gssize checked(GuardInput* input, void* buffer, gssize got, GError** error) {
    // Only positive counts are inspected; an error (-1) or end of stream (0) passes through
    // unchanged.
    if (got > 0 && !follow(input, static_cast<const guint8*>(buffer), static_cast<gsize>(got))) {
        // Reset the connection here and now (a connect to no address does it on Linux, and the
        // descriptor stays the socket's): closed cleanly, with TLS's close_notify, the client
        // would take the end for an orderly one and not learn that its request was refused.
        sockaddr nowhere{};
        nowhere.sa_family = AF_UNSPEC;
        connect(g_socket_get_fd(input->socket), &nowhere, sizeof nowhere);
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                            "the client asked to renegotiate TLS");
        // The refused bytes stay in the caller's buffer, but the caller sees -1 with the error
        // set, so it does not use them.
        return -1;
    }
    return got;
}

gssize guardRead(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                 GError** error) {
    GuardInput* input = GUARD_INPUT(stream);
    // The base fills the caller's buffer first, and the bytes are then inspected in place.
    return checked(input, buffer,
                   g_input_stream_read(input->base, buffer, count, cancellable, error), error);
}

gboolean guardClose(GInputStream*, GCancellable*, GError**) {
    return TRUE;  // the base closes with the whole stream
}

void guardInputFinalize(GObject* object) {
    // Drops the reference wrap took on the base input stream; the socket pointer was stored
    // without a reference of its own.
    g_object_unref(GUARD_INPUT(object)->base);
    G_OBJECT_CLASS(guard_input_parent_class)->finalize(object);
}

void guard_input_class_init(GuardInputClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = guardInputFinalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = guardRead;
    G_INPUT_STREAM_CLASS(klass)->close_fn = guardClose;
}

void guard_input_init(GuardInput*) {}

gboolean guardCanPoll(GPollableInputStream* stream) {
    return g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(GUARD_INPUT(stream)->base));
}

gboolean guardIsReadable(GPollableInputStream* stream) {
    return g_pollable_input_stream_is_readable(G_POLLABLE_INPUT_STREAM(GUARD_INPUT(stream)->base));
}

GSource* guardCreateSource(GPollableInputStream* stream, GCancellable* cancellable) {
    // Readiness is watched on the raw socket, and the pollable source wraps it so that its
    // callback receives this stream; the pollable source holds the child source, so the local
    // reference is dropped.
    GSource* socketSource = g_socket_create_source(GUARD_INPUT(stream)->socket, G_IO_IN, nullptr);
    GSource* source = g_pollable_source_new_full(stream, socketSource, cancellable);
    g_source_unref(socketSource);
    return source;
}

gssize guardReadNonblocking(GPollableInputStream* stream, void* buffer, gsize count,
                            GError** error) {
    GuardInput* input = GUARD_INPUT(stream);
    // The same check as the blocking path, so reads from the main loop are guarded too.
    return checked(input, buffer,
                   g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(input->base),
                                                            buffer, count, nullptr, error),
                   error);
}

void guardInputPollableInit(GPollableInputStreamInterface* iface) {
    iface->can_poll = guardCanPoll;
    iface->is_readable = guardIsReadable;
    iface->create_source = guardCreateSource;
    iface->read_nonblocking = guardReadNonblocking;
}

// The whole stream: the guarded input and the base's own output.
struct GuardStream {
    GIOStream parent;
    GIOStream* base;
    GuardInput* input;
};

struct GuardStreamClass {
    GIOStreamClass parent;
};

G_DEFINE_TYPE(GuardStream, guard_stream, G_TYPE_IO_STREAM)

#define GUARD_STREAM(object) \
    (G_TYPE_CHECK_INSTANCE_CAST((object), guard_stream_get_type(), GuardStream))

GInputStream* guardStreamInput(GIOStream* stream) {
    return G_INPUT_STREAM(GUARD_STREAM(stream)->input);
}

GOutputStream* guardStreamOutput(GIOStream* stream) {
    // Outgoing bytes go straight to the base, because only what the client sends is inspected.
    return g_io_stream_get_output_stream(GUARD_STREAM(stream)->base);
}

gboolean guardStreamClose(GIOStream* stream, GCancellable* cancellable, GError** error) {
    return g_io_stream_close(GUARD_STREAM(stream)->base, cancellable, error);
}

void guardStreamFinalize(GObject* object) {
    GuardStream* stream = GUARD_STREAM(object);
    // The input is released before the base connection it reads from.
    g_object_unref(stream->input);
    g_object_unref(stream->base);
    G_OBJECT_CLASS(guard_stream_parent_class)->finalize(object);
}

void guard_stream_class_init(GuardStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = guardStreamFinalize;
    G_IO_STREAM_CLASS(klass)->get_input_stream = guardStreamInput;
    G_IO_STREAM_CLASS(klass)->get_output_stream = guardStreamOutput;
    G_IO_STREAM_CLASS(klass)->close_fn = guardStreamClose;
}

void guard_stream_init(GuardStream*) {}

}  // namespace

namespace renegotiation_guard {

GIOStream* wrap(GSocketConnection* base) {
    auto* input = GUARD_INPUT(g_object_new(guard_input_get_type(), nullptr));
    // The input takes its own reference on the base's input stream, which guardInputFinalize
    // releases.
    input->base = G_INPUT_STREAM(g_object_ref(g_io_stream_get_input_stream(G_IO_STREAM(base))));
    input->socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(base));
    auto* stream = GUARD_STREAM(g_object_new(guard_stream_get_type(), nullptr));
    // No new reference is taken on `base`: the caller's reference passes to the guard and is
    // released in guardStreamFinalize.
    stream->base = G_IO_STREAM(base);
    stream->input = input;
    return G_IO_STREAM(stream);
}

void arm(GIOStream* guard) {
    // Sets the input's flag, which follow reads on every completed record header.
    g_atomic_int_set(&GUARD_STREAM(guard)->input->armed, 1);
}

}  // namespace renegotiation_guard
}  // namespace quillfern::server
