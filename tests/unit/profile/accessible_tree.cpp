/*
 * Reads this process's own accessibility tree over AT-SPI, as a screen reader would. A reader
 * thread asks the session bus for the address of the accessibility bus and connects to it. It
 * lists that bus's unique names, keeps those whose process ID is this process, and walks each
 * one's tree from the AT-SPI root object, recording role and text. Meanwhile the main thread runs
 * the default main context, which answers these calls, until the reader finishes.
 */
#include "accessible_tree.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/run_task.h"

namespace quillfern::test {
namespace {

// Each D-Bus call waits at most 5 seconds.
constexpr int callTimeoutMs = 5000;
// Caps the number of nodes recorded, which also ends the walk of a very large or cyclic tree.
constexpr std::size_t maxNodes = 5000;

// One synchronous call; none on any error (an object without the interface, say).
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* replyType) {
    // The reply type is checked, so a reply of another shape also gives null.
    return g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                       G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                       callTimeoutMs, nullptr, nullptr);
}

// Depth-first walk in preorder: each node is recorded before its children, and the check on entry
// stops it once 5000 nodes are held.
void walk(GDBusConnection* bus, const char* name, const std::string& path,
          std::vector<AccessibleNode>& nodes) {
    if (nodes.size() >= maxNodes) {
        return;
    }
    AccessibleNode node;
    if (GVariant* role =
            call(bus, name, path.c_str(), "org.a11y.atspi.Accessible", "GetRole", nullptr, "(u)")) {
        g_variant_get(role, "(u)", &node.role);
        g_variant_unref(role);
    }
    if (GVariant* text = call(bus, name, path.c_str(), "org.a11y.atspi.Text", "GetText",
                              g_variant_new("(ii)", 0, 100000), "(s)")) {
        const char* value = nullptr;
        // "&s" borrows the string from the reply, so it is copied into node.text before the reply
        // is released.
        g_variant_get(text, "(&s)", &value);
        node.text = value;
        g_variant_unref(text);
    }
    nodes.push_back(std::move(node));
    GVariant* children = call(bus, name, path.c_str(), "org.a11y.atspi.Accessible", "GetChildren",
                              nullptr, "(a(so))");
    if (children == nullptr) {
        return;
    }
    GVariantIter* iter = nullptr;
    g_variant_get(children, "(a(so))", &iter);
    const char* childName = nullptr;
    const char* childPath = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &childName, &childPath)) {
        // Only children served by the same bus name are followed; children served by other
        // connections are skipped.
        if (std::string(childName) == name) {
            walk(bus, name, childPath, nodes);
        }
    }
    g_variant_iter_free(iter);
    g_variant_unref(children);
}

std::optional<std::vector<AccessibleNode>> readFromThread() {
    // A missing session bus or accessibility bus gives nullopt, while a reachable bus with nothing
    // of this process gives an empty list.
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (session == nullptr) {
        return std::nullopt;
    }
    GVariant* reply = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                           nullptr, "(s)");
    g_object_unref(session);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const char* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // The reply is released only after the connection is made, because `address` points into it.
    g_variant_unref(reply);
    if (bus == nullptr) {
        return std::nullopt;
    }
    std::vector<AccessibleNode> nodes;
    // The reader's own connection is skipped, and so is every well-known name, which begins with
    // something other than ':'.
    const std::string own = g_dbus_connection_get_unique_name(bus);
    if (GVariant* names = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ListNames", nullptr, "(as)")) {
        GVariantIter* iter = nullptr;
        g_variant_get(names, "(as)", &iter);
        const char* name = nullptr;
        while (g_variant_iter_next(iter, "&s", &name)) {
            if (name[0] != ':' || own == name) {
                continue;
            }
            GVariant* pid =
                call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
            guint32 value = 0;
            if (pid != nullptr) {
                g_variant_get(pid, "(u)", &value);
                g_variant_unref(pid);
            }
            // When the process-ID call fails, `value` stays 0 and the name is not walked.
            if (value == static_cast<guint32>(getpid())) {
                walk(bus, name, "/org/a11y/atspi/accessible/root", nodes);
            }
        }
        g_variant_iter_free(iter);
        g_variant_unref(names);
    }
    g_object_unref(bus);
    return nodes;
}

}  // namespace

// The tree is read on a thread because the objects are answered from this thread's main loop: the
// main loop keeps running here until the reader signals that it is done.
std::optional<std::vector<AccessibleNode>> readOwnAccessibleTree() {
    std::optional<std::vector<AccessibleNode>> nodes;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        nodes = readFromThread();
        done = true;
        // Wakes the default main context so that iterateUntil checks `done` at once instead of
        // waiting for another event.
        g_main_context_wakeup(nullptr);
    });
    // The wait stops after 60 seconds, but join still waits for the reader; `nodes` is read only
    // after join, so the reader's write to it is complete by then.
    iterateUntil([&] { return done.load(); }, std::chrono::seconds(60));
    reader.join();
    return nodes;
}

}  // namespace quillfern::test
