#include "platform/secret_service_store.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstring>
#include <string>

#include "support/platform_words.hpp"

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
Result<Ok, NativeError> require_session_bus(GCancellable* cancellable) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
  if (!bus) {
    g_clear_error(&error);
    return fail(locked::no_keyring_error());
  }
  g_object_unref(bus);
  return Ok{};
}

struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// The item's secret, copied into wiped memory. Searching asked the keyring
// to unlock what it found; an item still locked (its prompt dismissed, say)
// could not be read, which is an error and never "no item": a caller told
// "absent" would set up a new key over the one every locked file needs.
Result<age::WipedBytes, NativeError> read_item(GObject* found, GCancellable* cancellable) {
  SecretValue* value = nullptr;
  if (SECRET_IS_ITEM(found)) {
    if (secret_item_get_locked(SECRET_ITEM(found))) return fail(locked::keyring_error("The " + platform_words::kKeyring + " is locked"));
    value = secret_item_get_secret(SECRET_ITEM(found));
  } else {
    GError* error = nullptr;
    value = secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(found), cancellable, &error);
    if (error) return fail(take_error(error));
  }
  if (!value) return fail(locked::keyring_error("The " + platform_words::kKeyring + " did not give the item's secret"));
  gsize size = 0;
  const gchar* bytes = secret_value_get(value, &size);
  age::WipedBytes out(size);
  if (size) std::memcpy(out.data(), bytes, size);
  out.resize(size);
  secret_value_unref(value);  // libsecret wipes its copy
  return out;
}

Result<std::optional<age::WipedBytes>, NativeError> lookup(const std::string& account, GCancellable* cancellable) {
  VELMAR_TRY_VOID(require_session_bus(cancellable));
  GError* error = nullptr;
  ItemList found;
  found.items = secret_password_search_sync(
      &kSchema, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
      cancellable, &error, "service", locked::kLockedSecretService.data(), "account", account.c_str(), nullptr);
  if (error) return fail(take_error(error));
  if (!found.items) return std::optional<age::WipedBytes>();
  // One item per account is what this store writes; another program may
  // have filed a second in another collection, and any unlocked one serves.
  std::optional<NativeError> first_failure;
  for (GList* each = found.items; each; each = each->next) {
    auto text = read_item(G_OBJECT(each->data), cancellable);
    if (text) return std::optional(std::move(*text));
    if (!first_failure) first_failure = text.error();
  }
  return fail(std::move(*first_failure));
}

// libsecret's store always replaces a matching item. A CreateOnly store
// searches first, in the same call, unlocking as a lookup does: an item found
// (readable or not) or a search that could not finish stops it.
Result<Ok, NativeError> keep(LockedSecret secret, const std::string& account, const age::WipedBytes& terminated,
                             locked::StoreMode mode, GCancellable* cancellable) {
  VELMAR_TRY_VOID(require_session_bus(cancellable));
  GError* error = nullptr;
  if (mode == locked::StoreMode::CreateOnly) {
    ItemList found;
    found.items = secret_password_search_sync(&kSchema, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                              cancellable, &error, "service", locked::kLockedSecretService.data(),
                                              "account", account.c_str(), nullptr);
    if (error) return fail(take_error(error));
    if (found.items) return fail(locked::existing_item_error(secret));
  }
  if (!secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label(secret),
                                  reinterpret_cast<const gchar*>(terminated.data()), cancellable, &error, "service",
                                  locked::kLockedSecretService.data(), "account", account.c_str(), nullptr))
    return fail(error ? take_error(error) : locked::keyring_error("The " + platform_words::kKeyring + " did not keep the item"));
  return Ok{};
}

Result<Ok, NativeError> clear(const std::string& account, GCancellable* cancellable) {
  VELMAR_TRY_VOID(require_session_bus(cancellable));
  GError* error = nullptr;
  secret_password_clear_sync(&kSchema, cancellable, &error, "service", locked::kLockedSecretService.data(), "account",
                             account.c_str(), nullptr);
  if (error) return fail(take_error(error));
  return Ok{};
}

}  // namespace

template <class R, class Fn>
Result<R, NativeError> SecretServiceStore::bounded(Fn call) {
  auto outcome = calls_.run(limit_, std::move(call));
  switch (outcome.end) {
    case DesktopCallEnd::Answered:
      return std::move(*outcome.value);
    case DesktopCallEnd::TimedOut:
      return fail(locked::keyring_error("The " + platform_words::kKeyring + " did not answer within " +
                                        std::to_string(std::chrono::ceil<std::chrono::seconds>(limit_).count()) +
                                        " seconds"));
    case DesktopCallEnd::NotStarted:
      return fail(locked::keyring_error("Velmar could not start a call to the " + platform_words::kKeyring));
    case DesktopCallEnd::Quitting:
      break;
  }
  return fail(locked::keyring_error("Velmar is quitting"));
}

Result<std::optional<age::WipedBytes>, NativeError> SecretServiceStore::load(LockedSecret secret) {
  return bounded<std::optional<age::WipedBytes>>(
      [account = std::string(locked::locked_secret_account(secret))](GCancellable* cancellable) {
        return lookup(account, cancellable);
      });
}

Result<Ok, NativeError> SecretServiceStore::store(LockedSecret secret, std::string_view text, locked::StoreMode mode) {
  // libsecret takes a terminated string; the copy is wiped with its buffer,
  // whenever the call ends.
  auto terminated = std::make_shared<age::WipedBytes>(text.size() + 1);
  std::memcpy(terminated->data(), text.data(), text.size());
  terminated->data()[text.size()] = '\0';
  terminated->resize(text.size() + 1);
  return bounded<Ok>([secret, mode, account = std::string(locked::locked_secret_account(secret)),
                      terminated](GCancellable* cancellable) {
    return keep(secret, account, *terminated, mode, cancellable);
  });
}

Result<Ok, NativeError> SecretServiceStore::remove(LockedSecret secret) {
  return bounded<Ok>([account = std::string(locked::locked_secret_account(secret))](GCancellable* cancellable) {
    return clear(account, cancellable);
  });
}

}  // namespace velmar
