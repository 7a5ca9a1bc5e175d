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

}  // namespace velmar
