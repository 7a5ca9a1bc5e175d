#include "platform/secret_service_store.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstring>
#include <string>

namespace velmar {
namespace {

using locked::LockedSecret;

const SecretSchema kSchema = {
    "com.velmar.app.LockedFiles",
    // Found by service and account alone, as other tools (secret-tool) look them up.
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const char* label(LockedSecret secret) {
  return secret == LockedSecret::Identity ? "Velmar locked files key" : "Velmar locked files PIN";
}

// Nobody owns the Secret Service name, and nothing could be started to own
// it: the system has no keyring for us.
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

NativeError take_error(GError* error) {
  NativeError out = is_missing_service(error) ? locked::no_keyring_error() : locked::keyring_error(error->message);
  g_error_free(error);
  return out;
}

// The session bus, which every Secret Service call needs first. Without one
// there is no keyring.
Result<Ok, NativeError> require_session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return fail(locked::no_keyring_error());
  }
  g_object_unref(bus);
  return Ok{};
}

}  // namespace

Result<std::optional<locked::WipedBytes>, NativeError> SecretServiceStore::load(LockedSecret secret) {
  VELMAR_TRY_VOID(require_session_bus());
  const std::string account(locked::locked_secret_account(secret));
  GError* error = nullptr;
  gchar* text = secret_password_lookup_sync(&kSchema, nullptr, &error, "service", locked::kLockedSecretService.data(),
                                            "account", account.c_str(), nullptr);
  if (error) return fail(take_error(error));
  if (!text) return std::optional<locked::WipedBytes>();
  const std::size_t size = std::strlen(text);
  locked::WipedBytes out(size);
  std::memcpy(out.data(), text, size);
  out.resize(size);
  secret_password_free(text);  // wipes libsecret's copy
  return std::optional(std::move(out));
}

Result<Ok, NativeError> SecretServiceStore::store(LockedSecret secret, std::string_view text) {
  VELMAR_TRY_VOID(require_session_bus());
  const std::string account(locked::locked_secret_account(secret));
  // libsecret takes a terminated string; the copy is wiped with its buffer.
  locked::WipedBytes terminated(text.size() + 1);
  std::memcpy(terminated.data(), text.data(), text.size());
  terminated.data()[text.size()] = '\0';
  GError* error = nullptr;
  if (!secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label(secret),
                                  reinterpret_cast<const gchar*>(terminated.data()), nullptr, &error, "service",
                                  locked::kLockedSecretService.data(), "account", account.c_str(), nullptr))
    return fail(error ? take_error(error) : locked::keyring_error("The keyring did not keep the item"));
  return Ok{};
}

Result<Ok, NativeError> SecretServiceStore::remove(LockedSecret secret) {
  VELMAR_TRY_VOID(require_session_bus());
  const std::string account(locked::locked_secret_account(secret));
  GError* error = nullptr;
  secret_password_clear_sync(&kSchema, nullptr, &error, "service", locked::kLockedSecretService.data(), "account",
                             account.c_str(), nullptr);
  if (error) return fail(take_error(error));
  return Ok{};
}

}  // namespace velmar
