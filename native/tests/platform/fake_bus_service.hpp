#pragma once
// A D-Bus service of the test's own on the private session bus of the test
// run: it owns a well-known name, answers method calls through a handler and
// emits signals, all on a thread with its own main loop, as a system service
// would from its own process.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmar::test {

// A session bus of the case's own (a real dbus-daemon), named by
// DBUS_SESSION_BUS_ADDRESS while it lives: ctest runs cases in parallel
// processes, and one case's fake service must never answer or signal another.
class PrivateBus {
 public:
  PrivateBus() { g_test_dbus_up(bus_); }
  ~PrivateBus() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

 private:
  GTestDBus* bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
};

inline std::string session_bus_address() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::string out = address ? address : "";
  g_free(address);
  return out;
}

// A connection of the caller's own to the session bus, never the process's
// shared one, so that it can be closed with the thread that serves on it;
// null when there is no bus to reach.
inline GDBusConnection* own_session_connection() {
  const std::string address = session_bus_address();
  if (address.empty()) return nullptr;
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

class FakeBusService {
 public:
  // Answers a call: method name and parameters in, reply (or null for an
  // error set through `error`) out.
  using Handler = std::function<GVariant*(const std::string& method, GVariant* parameters, GError** error)>;

  FakeBusService(std::string name, std::string path, std::string interface_xml, Handler handler)
      : name_(std::move(name)), path_(std::move(path)), xml_(std::move(interface_xml)), handler_(std::move(handler)) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return state_ != State::Starting; });
  }
  ~FakeBusService() {
    if (state_ == State::Running)
      g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }
  bool running() const { return state_ == State::Running; }

  // Sends a signal from this service's connection, so its sender is the
  // service's well-known name.
  void emit(const std::string& path, const std::string& interface, const std::string& member, GVariant* args) {
    g_dbus_connection_emit_signal(bus_, nullptr, path.c_str(), interface.c_str(), member.c_str(), args, nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  enum class State { Starting, Running, Failed };

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = static_cast<FakeBusService*>(self)->handler_(method, parameters, &error);
    if (error && g_dbus_error_is_remote_error(error)) {
      // Sent under the D-Bus error name the handler gave, as a real service does.
      gchar* name = g_dbus_error_get_remote_error(error);
      g_dbus_error_strip_remote_error(error);
      g_dbus_method_invocation_return_dbus_error(invocation, name, error->message);
      g_free(name);
      g_error_free(error);
    } else if (error) {
      g_dbus_method_invocation_take_error(invocation, error);
    } else {
      g_dbus_method_invocation_return_value(invocation, reply);
    }
  }

  void run() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    bus_ = own_session_connection();
    bool ok = bus_ != nullptr;
    if (ok && !xml_.empty()) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml_.c_str(), nullptr);
      static const GDBusInterfaceVTable vtable = {&FakeBusService::on_call, nullptr, nullptr, {}};
      ok = node && g_dbus_connection_register_object(bus_, path_.c_str(), node->interfaces[0], &vtable, this,
                                                     nullptr, nullptr) != 0;
      if (node) g_dbus_node_info_unref(node);
    }
    if (ok) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      guint32 answer = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
      }
      ok = answer == 1;  // primary owner
    }
    {
      std::lock_guard lock(m_);
      state_ = ok ? State::Running : State::Failed;
    }
    cv_.notify_all();
    if (ok) g_main_loop_run(loop_);
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::string name_, path_, xml_;
  Handler handler_;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  State state_ = State::Starting;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
};

// A service that takes every call and answers none until released (at the
// latest as it goes away), as a hung service, or an agent showing a prompt
// nobody answers, would.
class SilentBusService {
 public:
  SilentBusService(std::string name, std::string path, std::string interface_xml)
      : service_(std::move(name), std::move(path), std::move(interface_xml),
                 [this](const std::string&, GVariant*, GError** error) -> GVariant* {
                   std::unique_lock lock(m_);
                   ++asked_;
                   changed_.notify_all();
                   changed_.wait(lock, [this] { return released_; });
                   g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "released");
                   return nullptr;
                 }) {}
  ~SilentBusService() { release(); }

  bool running() const { return service_.running(); }
  // Until a call has reached the service; false after `limit`.
  bool wait_asked(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    return changed_.wait_for(lock, limit, [this] { return asked_ > 0; });
  }
  // Every call waiting, and every later one, fails at once.
  void release() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  int asked_ = 0;
  bool released_ = false;
  FakeBusService service_;  // last: it goes first, while the state above still lives
};

}  // namespace velmar::test
