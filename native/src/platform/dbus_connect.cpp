#include "platform/dbus_connect.hpp"

namespace velmar {

GDBusConnection* connect_bus(GBusType type, const std::optional<std::string>& address, GCancellable* cancellable) {
  GError* error = nullptr;
  GDBusConnection* bus =
      address ? g_dbus_connection_new_for_address_sync(
                    address->c_str(),
                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, cancellable, &error)
              : g_bus_get_sync(type, cancellable, &error);
  if (error) g_error_free(error);
  return bus;
}

}  // namespace velmar
