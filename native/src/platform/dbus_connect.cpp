/*
 * Connects to a message bus, blocking or through a callback, choosing the given address if there
 * is one and the bus type otherwise. The asynchronous path carries its state in a heap-allocated
 * Pending, which on_connected frees.
 */
#include "platform/dbus_connect.hpp"

namespace velmar {

namespace {
// Needed for the address route alone: GLib's g_bus_get functions set up a bus connection
// themselves.
constexpr auto kBusFlags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

struct Pending {
  BusConnected done;
  gpointer data;
  bool by_address;
  GCancellable* cancellable;  // held: the handshake may finish after a cancel
};

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  // The finish function must belong to the call that started the connection, hence the recorded
  // by_address.
  GDBusConnection* bus = pending->by_address ? g_dbus_connection_new_for_address_finish(result, &error)
                                             : g_bus_get_finish(result, &error);
  if (error) g_error_free(error);
  // Cancellation is checked again here because it can come after the connection succeeded but
  // before this callback runs. The references and Pending are released either way.
  if (!pending->cancellable || !g_cancellable_is_cancelled(pending->cancellable)) pending->done(bus, pending->data);
  if (bus) g_object_unref(bus);
  if (pending->cancellable) g_object_unref(pending->cancellable);
  delete pending;
}
}  // namespace

GDBusConnection* connect_bus(GBusType type, const std::optional<std::string>& address, GCancellable* cancellable) {
  GError* error = nullptr;
  GDBusConnection* bus =
      address ? g_dbus_connection_new_for_address_sync(address->c_str(), kBusFlags, nullptr, cancellable, &error)
              : g_bus_get_sync(type, cancellable, &error);
  if (error) g_error_free(error);
  // Null on failure; the cause is dropped with the error.
  return bus;
}

void connect_bus_async(GBusType type, const std::optional<std::string>& address, GCancellable* cancellable,
                       BusConnected done, gpointer data) {
  auto* pending = new Pending{done, data, address.has_value(),
                              cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr};
  if (address)
    g_dbus_connection_new_for_address(address->c_str(), kBusFlags, nullptr, cancellable, &on_connected, pending);
  else
    g_bus_get(type, cancellable, &on_connected, pending);
}

}  // namespace velmar
