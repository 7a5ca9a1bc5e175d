/*
 * Claims the desktop notification name from a thread of its own and answers the calls there. The
 * constructor starts that thread and waits until serve() has stored in state_ whether the name was
 * won, so a test can ask owned() right after. From then on on_call() appends to posted_ under the
 * mutex, and posted() hands other threads a copy. The destructor joins the thread.
 */
#pragma once
// A notification server that records every Notify call, served on a thread
// and a D-Bus connection of its own on the session bus; it advertises body
// markup, as the servers that would render a document's text do.
#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_bus_service.hpp"

namespace velmar::test {

inline constexpr const char* kNotificationsXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// replaces is the id the sender asked to replace, 0 for a new notification; id is the one it was
// answered with.
struct Posted {
  std::uint32_t replaces = 0;
  std::string summary, body;
  std::uint32_t id = 0;
};

class NotificationServer {
 public:
  explicit NotificationServer(std::function<void(const Posted&)> on_posted = {}) : on_posted_(std::move(on_posted)) {
    // Started in the body rather than the initializer list, because serve() uses members declared
    // after thread_.
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return state_ != 0; });
  }
  ~NotificationServer() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }
  // Needs no lock: state_ is written once, before the constructor returns.
  bool owned() const { return state_ == 1; }
  std::vector<Posted> posted() {
    std::lock_guard lock(mutex_);
    return posted_;
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    // Must come before the registration, since GDBus delivers an object's calls to the context
    // that was thread-default when it was registered.
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = own_session_connection();
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&NotificationServer::on_call, nullptr, nullptr, {}};
    // The object is exported before the name is requested, so whoever sees the name owned finds
    // the object there.
    bool ok = bus && g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                                       &vtable, this, nullptr, nullptr) > 0;
    if (ok) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      guint32 result = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
      }
      // 1 means this connection became the owner; a name held by another gives 3 and a missing
      // reply leaves 0, both ending in state 2.
      ok = result == 1;
    }
    loop_ = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mutex_);
      state_ = ok ? 1 : 2;
      cv_.notify_all();
    }
    if (ok) g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    if (bus) g_object_unref(bus);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* call, gpointer self) {
    auto* server = static_cast<NotificationServer*>(self);
    const std::string name = method;
    if (name == "Notify") {
      const gchar *app, *icon, *summary, *body;
      guint32 replaces;
      g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr, nullptr,
                    nullptr);
      std::lock_guard lock(server->mutex_);
      // A new notification takes the next number and a replacement keeps the old one: replaces 0,
      // 0, 1, 0 gives ids 1, 2, 1, 3.
      const std::uint32_t id = replaces ? replaces : ++server->next_id_;
      server->posted_.push_back({replaces, summary, body, id});
      // Runs on the serving thread with the mutex held, so the callback must not call posted();
      // the sender gets its reply only after it returns.
      if (server->on_posted_) server->on_posted_(server->posted_.back());
      g_dbus_method_invocation_return_value(call, g_variant_new("(u)", id));
    } else if (name == "GetCapabilities") {
      const gchar* caps[] = {"body", "body-markup", nullptr};
      g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(call, g_variant_new("(ssss)", "test", "velmar", "1", "1.2"));
    } else {
      // CloseNotification has no out argument, so its reply is empty.
      g_dbus_method_invocation_return_value(call, nullptr);
    }
  }

  std::function<void(const Posted&)> on_posted_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int state_ = 0;  // 1 serving, 2 failed
  GMainLoop* loop_ = nullptr;
  std::uint32_t next_id_ = 0;
  std::vector<Posted> posted_;
};

}  // namespace velmar::test
