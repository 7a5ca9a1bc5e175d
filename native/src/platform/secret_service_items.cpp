#include "platform/secret_service_items.hpp"

#include <libsecret/secret.h>

#include <cstring>
#include <utility>

#include "support/platform_words.hpp"

namespace velmar::secret_service {
namespace {

const SecretSchema kSchema = {
    "com.velmar.app",
    // Found by service and account alone, as other tools (secret-tool) look them up.
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};


Fault take_error(GError* error) {
  Fault out{is_missing_service(error), error->message};
  g_error_free(error);
  return out;
}

Fault keyring_fault(std::string message) { return Fault{false, std::move(message)}; }

// The session bus, which every Secret Service call needs first. Without one
// there is no keyring.
Result<Ok, Fault> require_session_bus(GCancellable* cancellable) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
  if (!bus) {
    Fault out{true, error ? error->message : "no session bus"};
    g_clear_error(&error);
    return fail(std::move(out));
  }
  g_object_unref(bus);
  return Ok{};
}

struct ItemList {
  GList* items = nullptr;
  ItemList() = default;
  ItemList(ItemList&& other) noexcept : items(std::exchange(other.items, nullptr)) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ItemList& operator=(ItemList&&) = delete;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

Result<ItemList, Fault> search(const std::string& service, const std::string& account, SecretSearchFlags flags,
                               GCancellable* cancellable) {
  VELMAR_TRY_VOID(require_session_bus(cancellable));
  GError* error = nullptr;
  ItemList found;
  found.items = secret_password_search_sync(&kSchema, flags, cancellable, &error, "service", service.c_str(),
                                            "account", account.c_str(), nullptr);
  if (error) return fail(take_error(error));
  return found;
}

// The item's secret, copied into wiped memory. Searching asked the keyring
// to unlock what it found; an item still locked could not be read, which is
// an error and never "no item": a caller told "absent" might set up a new
// secret over the one it needs.
Result<age::WipedBytes, Fault> read_item(GObject* found, GCancellable* cancellable) {
  SecretValue* value = nullptr;
  if (SECRET_IS_ITEM(found)) {
    if (secret_item_get_locked(SECRET_ITEM(found))) return fail(keyring_fault("The " + platform_words::kKeyring + " is locked"));
    value = secret_item_get_secret(SECRET_ITEM(found));
  } else {
    GError* error = nullptr;
    value = secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(found), cancellable, &error);
    if (error) return fail(take_error(error));
  }
  if (!value) return fail(keyring_fault("The " + platform_words::kKeyring + " did not give the item's secret"));
  gsize size = 0;
  const gchar* bytes = secret_value_get(value, &size);
  age::WipedBytes out(size);
  if (size) std::memcpy(out.data(), bytes, size);
  out.resize(size);
  secret_value_unref(value);  // libsecret wipes its copy
  return out;
}

}  // namespace

bool is_missing_service(const GError* error) {
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      return true;
    default:
      return false;
  }
}

Result<std::optional<age::WipedBytes>, Fault> find(const std::string& service, const std::string& account,
                                                      GCancellable* cancellable) {
  VELMAR_TRY(auto found, search(service, account,
                                static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                                cancellable));
  if (!found.items) return std::optional<age::WipedBytes>();
  // One item per account is what this system writes; another program may
  // have filed a second in another collection, and any unlocked one serves.
  std::optional<Fault> first_failure;
  for (GList* each = found.items; each; each = each->next) {
    auto text = read_item(G_OBJECT(each->data), cancellable);
    if (text) return std::optional(std::move(*text));
    if (!first_failure) first_failure = text.error();
  }
  return fail(std::move(*first_failure));
}

Result<bool, Fault> exists(const std::string& service, const std::string& account, GCancellable* cancellable) {
  VELMAR_TRY(auto found, search(service, account, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                cancellable));
  return found.items != nullptr;
}

Result<Ok, Fault> store(const std::string& service, const std::string& account, const char* label,
                        const age::WipedBytes& terminated, GCancellable* cancellable) {
  VELMAR_TRY_VOID(require_session_bus(cancellable));
  GError* error = nullptr;
  if (!secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label,
                                  reinterpret_cast<const gchar*>(terminated.data()), cancellable, &error, "service",
                                  service.c_str(), "account", account.c_str(), nullptr))
    return fail(error ? take_error(error) : keyring_fault("The " + platform_words::kKeyring + " did not keep the item"));
  return Ok{};
}

Result<Ok, Fault> store_binary(const std::string& service, const std::string& account, const char* label,
                               std::span<const std::uint8_t> secret, GCancellable* cancellable) {
  VELMAR_TRY_VOID(require_session_bus(cancellable));
  GError* error = nullptr;
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()), static_cast<gssize>(secret.size()),
                                        "application/octet-stream");
  const gboolean stored = secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label, value, cancellable,
                                                            &error, "service", service.c_str(), "account",
                                                            account.c_str(), nullptr);
  secret_value_unref(value);
  if (!stored)
    return fail(error ? take_error(error) : keyring_fault("The " + platform_words::kKeyring + " did not keep the item"));
  return Ok{};
}

Result<Ok, Fault> clear(const std::string& service, const std::string& account, GCancellable* cancellable) {
  VELMAR_TRY_VOID(require_session_bus(cancellable));
  GError* error = nullptr;
  secret_password_clear_sync(&kSchema, cancellable, &error, "service", service.c_str(), "account", account.c_str(),
                             nullptr);
  if (error) return fail(take_error(error));
  return Ok{};
}

std::string unanswered(DesktopCallEnd end, std::chrono::milliseconds limit) {
  switch (end) {
    case DesktopCallEnd::TimedOut:
      return "The " + platform_words::kKeyring + " did not answer within " +
             std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " seconds";
    case DesktopCallEnd::NotStarted:
      return "Velmar could not start a call to the " + platform_words::kKeyring;
    case DesktopCallEnd::Answered:
    case DesktopCallEnd::Quitting:
      break;
  }
  return "Velmar is quitting";
}

}  // namespace velmar::secret_service
