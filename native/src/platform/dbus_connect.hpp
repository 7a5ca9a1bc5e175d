#pragma once
// A connection to a message bus: the session or system bus, or the bus at an
// address (tests run their own). None when it cannot be reached.
#include <gio/gio.h>

#include <optional>
#include <string>

namespace velmar {

// A new reference the caller releases; nullptr without a bus, or once
// `cancellable` is cancelled.
GDBusConnection* connect_bus(GBusType type, const std::optional<std::string>& address,
                             GCancellable* cancellable = nullptr);

// The same without blocking: `done` runs on the calling thread's main loop
// with the connection (or nullptr without a bus) and `data`, and not at all
// once `cancellable` is cancelled, so `data` may be gone by then.
using BusConnected = void (*)(GDBusConnection* bus, gpointer data);
void connect_bus_async(GBusType type, const std::optional<std::string>& address, GCancellable* cancellable,
                       BusConnected done, gpointer data);

}  // namespace velmar
