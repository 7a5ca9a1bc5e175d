#include "platform/screen_lock_signals.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "platform/dbus_connect.hpp"

namespace velmar {

struct ScreenLockSignals::Impl {
  std::function<void()> on_lock;
  struct Subscription {
    GDBusConnection* bus;
    guint id;
  };
  std::vector<Subscription> subscriptions;

  // Signals whose single boolean argument says "now active".
  static void on_true(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      gpointer self) {
    gboolean active = FALSE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &active);
    if (active) static_cast<Impl*>(self)->on_lock();
  }
  // logind's Lock for a session: only ours counts, and ours is known once
  // logind has answered which session this process belongs to.
  std::optional<std::string> session_path;
  static void on_session_lock(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant*,
                              gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (impl->session_path && *impl->session_path == path) impl->on_lock();
  }
  // Another user taking over the screen: logind marks our session inactive.
  static void on_session_changed(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (!impl->session_path || *impl->session_path != path ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
      return;
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    gboolean active = TRUE;
    const bool told = std::string_view(interface) == "org.freedesktop.login1.Session" &&
                      g_variant_lookup(changed, "Active", "b", &active);
    g_variant_unref(changed);
    if (told && !active) impl->on_lock();
  }
  static void on_session_found(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (cancelled(error)) return;
    auto* impl = static_cast<Impl*>(self);
    if (reply) {
      const gchar* path = nullptr;
      g_variant_get(reply, "(&o)", &path);
      impl->session_path = path;
      g_variant_unref(reply);
    }
    // Without logind there is no session of ours to hear about.
    if (error) g_error_free(error);
    --impl->unanswered;
  }
  // The bus answering a call sent after the subscriptions shows it has them.
  static void on_bus_answered(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (cancelled(error)) return;
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
    --static_cast<Impl*>(self)->unanswered;
  }
  // Cancelled when the watch went away: `self` is gone too.
  static bool cancelled(GError* error) {
    if (!error || !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
    g_error_free(error);
    return true;
  }
  static void on_session_bus(GDBusConnection* session, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    // Without the bus there is nothing to wait for.
    if (!session) return void(--impl->unanswered);
    impl->subscribe(session, nullptr, "org.freedesktop.ScreenSaver", "ActiveChanged", nullptr, &Impl::on_true);
    g_dbus_connection_call(session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer", "Ping",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, impl->cancellable, &Impl::on_bus_answered,
                           impl);
  }
  static void on_system_bus(GDBusConnection* system, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (!system) return void(--impl->unanswered);
    impl->subscribe(system, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep", nullptr,
                    &Impl::on_true);
    impl->subscribe(system, "org.freedesktop.login1", "org.freedesktop.login1.Session", "Lock", nullptr,
                    &Impl::on_session_lock);
    impl->subscribe(system, "org.freedesktop.login1", "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr,
                    &Impl::on_session_changed);
    // Sent after the subscriptions, so its answer also shows they are in place.
    g_dbus_connection_call(system, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "GetSessionByPID",
                           g_variant_new("(u)", static_cast<guint32>(::getpid())), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, impl->cancellable, &Impl::on_session_found, impl);
  }
  int unanswered = 0;
  GCancellable* cancellable = g_cancellable_new();

  void subscribe(GDBusConnection* bus, const char* sender, const char* interface, const char* member,
                 const char* path, GDBusSignalCallback callback) {
    const guint id = g_dbus_connection_signal_subscribe(bus, sender, interface, member, path, nullptr,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr);
    subscriptions.push_back({G_DBUS_CONNECTION(g_object_ref(bus)), id});
  }

  ~Impl() {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    for (const Subscription& s : subscriptions) {
      g_dbus_connection_signal_unsubscribe(s.bus, s.id);
      g_object_unref(s.bus);
    }
  }
};

ScreenLockSignals::ScreenLockSignals(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ScreenLockSignals::~ScreenLockSignals() = default;

bool ScreenLockSignals::listening() const { return impl_->unanswered == 0; }

// Connecting runs on the main loop: a bus that accepts but never finishes
// its handshake must not hold the start of the app.
std::unique_ptr<ScreenLockSignals> ScreenLockSignals::watch(std::function<void()> on_lock, Buses buses) {
  auto impl = std::make_unique<Impl>();
  impl->on_lock = std::move(on_lock);
  impl->unanswered = 2;  // one connection per bus, then one answer on each
  connect_bus_async(G_BUS_TYPE_SESSION, buses.session, impl->cancellable, &Impl::on_session_bus, impl.get());
  connect_bus_async(G_BUS_TYPE_SYSTEM, buses.system, impl->cancellable, &Impl::on_system_bus, impl.get());
  return std::unique_ptr<ScreenLockSignals>(new ScreenLockSignals(std::move(impl)));
}

}  // namespace velmar
