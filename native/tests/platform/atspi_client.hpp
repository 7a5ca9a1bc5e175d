#pragma once
// Reads and works an app's widgets through the accessibility bus, as a
// screen reader does: names, roles, states and texts, actions and typed
// text. Each call is a D-Bus call with a bound of its own. An app that asks
// about its own windows must keep its main loop running meanwhile, so the
// calls are made from another thread.
#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmar::test {

struct AccessibleNode {
  std::string bus;
  std::string path;
};

class AtSpi {
 public:
  // Connects to the accessibility bus named on the session bus.
  AtSpi() {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return;
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr, nullptr);
    g_object_unref(session);
    if (!reply) return;
    const char* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_variant_unref(reply);
  }
  ~AtSpi() {
    if (bus_) g_object_unref(bus_);
  }
  AtSpi(const AtSpi&) = delete;
  AtSpi& operator=(const AtSpi&) = delete;

  bool connected() const { return bus_ != nullptr; }

  std::vector<AccessibleNode> children(const AccessibleNode& node) {
    std::vector<AccessibleNode> out;
    GVariant* reply = call(node, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
    if (!reply) return out;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(so))", &iter);
    const char* bus = nullptr;
    const char* path = nullptr;
    while (g_variant_iter_loop(iter, "(&s&o)", &bus, &path)) out.push_back({bus, path});
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return out;
  }

  std::string name(const AccessibleNode& node) {
    GVariant* reply = call(node, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)");
    return string_in_variant(reply);
  }

  std::string role(const AccessibleNode& node) {
    return string_of(call(node, "org.a11y.atspi.Accessible", "GetRoleName", nullptr, "(s)"));
  }

  std::string text(const AccessibleNode& node) {
    return string_of(call(node, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)"));
  }

  // Both enabled and sensitive: the widget takes input.
  bool enabled(const AccessibleNode& node) {
    GVariant* reply = call(node, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)");
    if (!reply) return false;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(au)", &iter);
    std::vector<guint32> words;
    guint32 word = 0;
    while (g_variant_iter_loop(iter, "u", &word)) words.push_back(word);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    const auto bit = [&](unsigned n) { return n / 32 < words.size() && ((words[n / 32] >> (n % 32)) & 1) != 0; };
    return bit(kStateEnabled) && bit(kStateSensitive);
  }

  // The widget's first action, a button's "click".
  bool press(const AccessibleNode& node) {
    return boolean_of(call(node, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", 0), "(b)"));
  }

  // Replaces an editable text's contents, as an assistive tool types.
  bool set_text(const AccessibleNode& node, const std::string& text) {
    return boolean_of(
        call(node, "org.a11y.atspi.EditableText", "SetTextContents", g_variant_new("(s)", text.c_str()), "(b)"));
  }

  // The top-level windows of every app on the bus.
  std::vector<AccessibleNode> windows() {
    std::vector<AccessibleNode> out;
    for (const auto& app : children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}))
      for (auto& window : children(app)) out.push_back(std::move(window));
    return out;
  }

  std::optional<AccessibleNode> window_named(const std::string& title) {
    for (const auto& w : windows())
      if (name(w) == title) return w;
    return std::nullopt;
  }

  // The first node beneath `root` (depth first, at most `limit` looked at)
  // named `wanted`, of role `role` when one is given ("push button", "text").
  std::optional<AccessibleNode> find(const AccessibleNode& root, const std::string& wanted,
                                     const std::string& role = {}, int limit = 400) {
    std::vector<AccessibleNode> stack{root};
    for (int seen = 0; !stack.empty() && seen < limit; ++seen) {
      AccessibleNode node = std::move(stack.back());
      stack.pop_back();
      if (name(node) == wanted && (role.empty() || this->role(node) == role)) return node;
      auto below = children(node);
      stack.insert(stack.end(), below.rbegin(), below.rend());
    }
    return std::nullopt;
  }

 private:
  static constexpr int kCallLimitMs = 5000;
  static constexpr unsigned kStateEnabled = 8;
  static constexpr unsigned kStateSensitive = 24;

  GVariant* call(const AccessibleNode& node, const char* interface, const char* method, GVariant* args,
                 const char* reply_type) {
    if (!bus_) {
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return nullptr;
    }
    return g_dbus_connection_call_sync(bus_, node.bus.c_str(), node.path.c_str(), interface, method, args,
                                       G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr,
                                       nullptr);
  }
  static std::string string_of(GVariant* reply) {
    if (!reply) return {};
    const char* s = nullptr;
    g_variant_get(reply, "(&s)", &s);
    std::string out = s ? s : "";
    g_variant_unref(reply);
    return out;
  }
  static std::string string_in_variant(GVariant* reply) {
    if (!reply) return {};
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    std::string out = g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING) ? g_variant_get_string(inner, nullptr) : "";
    g_variant_unref(inner);
    g_variant_unref(reply);
    return out;
  }
  static bool boolean_of(GVariant* reply) {
    if (!reply) return false;
    gboolean b = FALSE;
    g_variant_get(reply, "(b)", &b);
    g_variant_unref(reply);
    return b;
  }

  GDBusConnection* bus_ = nullptr;
};

}  // namespace velmar::test
