#include "platform/polkit_owner_check.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "locked/locked_messages.hpp"
#include "platform/dbus_connect.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace {

using locked::OwnerVerdict;

// Field 22 of /proc/self/stat: the start time polkit pairs with the pid, so
// a recycled pid cannot borrow an answer.
std::optional<guint64> own_start_time() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Fields after the command name start at 3 (state).
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return std::nullopt;
  try {
    return std::stoull(field);
  } catch (...) {
    return std::nullopt;
  }
}

// polkit answers an unknown action with its generic failure and this text.
bool action_not_installed(const GError* error) {
  if (!g_dbus_error_is_remote_error(error)) return false;
  gchar* name = g_dbus_error_get_remote_error(error);
  const bool failed = name && std::string_view(name) == "org.freedesktop.PolicyKit1.Error.Failed";
  g_free(name);
  return failed && std::string_view(error->message).find("is not registered") != std::string_view::npos;
}

// polkit's answer for this process; `cancellable` ends the wait for it.
OwnerVerdict check(const std::optional<std::string>& bus_address, const std::string& message, guint64 start_time,
                   GCancellable* cancellable) {
  GDBusConnection* bus = connect_bus(G_BUS_TYPE_SYSTEM, bus_address, cancellable);
  if (!bus) return OwnerVerdict::Unavailable;

  GVariantBuilder subject;
  g_variant_builder_init(&subject, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&subject, "{sv}", "pid", g_variant_new_uint32(static_cast<guint32>(::getpid())));
  g_variant_builder_add(&subject, "{sv}", "start-time", g_variant_new_uint64(start_time));
  g_variant_builder_add(&subject, "{sv}", "uid", g_variant_new_int32(static_cast<gint32>(::getuid())));
  GVariantBuilder details;
  g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&details, "{ss}", "reason", message.c_str());
  constexpr guint32 kAllowUserInteraction = 1;

  GError* error = nullptr;
  // No timeout of its own: the prompt waits for the user, and the caller's
  // time limit cancels the wait.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority", "org.freedesktop.PolicyKit1.Authority",
      "CheckAuthorization",
      g_variant_new("((sa{sv})sa{ss}us)", "unix-process", &subject, kUnlockLockedFilesAction, &details,
                    kAllowUserInteraction, ""),
      G_VARIANT_TYPE("((bba{ss}))"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, cancellable, &error);
  g_object_unref(bus);
  if (!reply) {
    // No authority on the bus, or our action is not installed: the check
    // cannot be made here. Any other failure is a refusal.
    const bool unavailable = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                             action_not_installed(error);
    g_error_free(error);
    return unavailable ? OwnerVerdict::Unavailable : OwnerVerdict::Refused;
  }
  gboolean authorized = FALSE;
  gboolean challenge = FALSE;
  GVariant* result_details = nullptr;
  g_variant_get(reply, "((bb@a{ss}))", &authorized, &challenge, &result_details);
  if (result_details) g_variant_unref(result_details);
  g_variant_unref(reply);
  if (authorized) return OwnerVerdict::Approved;
  // With interaction allowed, polkit answers "a challenge is needed" only
  // when no authentication agent runs for this session to ask it: nobody
  // could be asked, which is not the user's refusal.
  return challenge ? OwnerVerdict::Unavailable : OwnerVerdict::Refused;
}

}  // namespace

PolkitOwnerCheck::PolkitOwnerCheck(std::optional<std::string> bus_address, std::chrono::milliseconds limit,
                                   DesktopCalls& calls)
    : bus_address_(std::move(bus_address)), limit_(limit), calls_(calls) {}

OwnerVerdict PolkitOwnerCheck::evaluate(std::string_view reason) {
  // The prompt waits for the user: never on the thread that draws the window.
  if (g_main_context_is_owner(g_main_context_default())) return OwnerVerdict::Unavailable;
  const auto start_time = own_start_time();
  if (!start_time) return OwnerVerdict::Unavailable;
  std::string message =
      reason.empty() || !is_valid_utf8(reason) ? std::string(locked::messages::kDefaultReason) : std::string(reason);
  auto outcome = calls_.run(limit_, [bus_address = bus_address_, message = std::move(message),
                                     start_time = *start_time](GCancellable* cancellable) {
    return check(bus_address, message, start_time, cancellable);
  });
  // No answer within the limit, or the quit cut the wait off: no yes.
  return outcome.value.value_or(OwnerVerdict::Refused);
}

}  // namespace velmar
