/*
 * Reads and adds one fixed-size binary key record per account in the desktop keyring through
 * libsecret. The public read and insert turn the scope into an account name and hand a closure to
 * bounded, which runs it on a desktop call thread and waits up to options_.limit. Inside the
 * closure, lookup and add_if_absent first make sure there is a session bus, then search by service
 * and account. An insert takes the scope's lock file before its closure starts, so its search and
 * store act as one step towards other processes that take the same lock.
 */
#include "platform/chat_device_keychain.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/secret_service_items.hpp"
#include "secret_items/secret_items.hpp"

namespace velmar {
namespace {

using trust::DeviceKeyRecord;
using trust::KeyError;
using trust::KeyErrorKind;

// The service name every keyring item of this system has.
const std::string kChatKeyService(secret_items::kService);

const SecretSchema kSchema = {
    "com.velmar.app.ChatDeviceKey",
    // Found by service and account alone, as other tools (secret-tool) look them up.
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Access covers a failed or locked keyring, a call without an answer and a lock file that could
// not be taken. Invalid is a scope outside production or a secret of the wrong size. Unsupported
// means no session bus or no Secret Service.
constexpr KeyError kAccess{KeyErrorKind::Access};
constexpr KeyError kInvalid{KeyErrorKind::Invalid};
constexpr KeyError kUnsupported{KeyErrorKind::Unsupported};


// Consumes the error, which must be set: it is classified first, then freed.
KeyError take_error(GError* error) {
  const KeyError out = secret_service::is_missing_service(error) ? kUnsupported : kAccess;
  g_error_free(error);
  return out;
}

Result<Ok, KeyError> require_session_bus(GCancellable* cancellable) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
  if (!bus) {
    g_clear_error(&error);
    return fail(kUnsupported);
  }
  g_object_unref(bus);
  return Ok{};
}

// Owns a search result, so the early returns below release the list and its item references. A
// search without matches leaves a null list, which frees as nothing.
struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// An item still locked after the search asked to unlock it is an error,
// never "no item": a caller told "absent" would make a second identity.
Result<DeviceKeyRecord, KeyError> read_item(GObject* found, GCancellable* cancellable) {
  SecretValue* value = nullptr;
  if (SECRET_IS_ITEM(found)) {
    if (secret_item_get_locked(SECRET_ITEM(found))) return fail(kAccess);
    value = secret_item_get_secret(SECRET_ITEM(found));
  } else {
    GError* error = nullptr;
    value = secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(found), cancellable, &error);
    if (error) return fail(take_error(error));
  }
  // A missing secret without an error is still a failure, since an item was found and must not
  // pass for absent.
  if (!value) return fail(kAccess);
  gsize size = 0;
  const gchar* bytes = secret_value_get(value, &size);
  DeviceKeyRecord record;
  // The size must match exactly before the copy: a shorter secret would be read past its end, a
  // longer one would be cut to a different key.
  const bool fits = size == record.bytes().size();
  if (fits) std::memcpy(record.bytes().data(), bytes, size);
  secret_value_unref(value);  // libsecret wipes its copy
  if (!fits) return fail(kInvalid);
  return record;
}

Result<std::optional<DeviceKeyRecord>, KeyError> lookup(const std::string& account, GCancellable* cancellable) {
  VELMAR_TRY_VOID(require_session_bus(cancellable));
  GError* error = nullptr;
  ItemList found;
  // Without SECRET_SEARCH_ALL the search returns at most one item, so taking the head of the list
  // below skips nothing.
  found.items = secret_password_search_sync(
      &kSchema, static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), cancellable, &error,
      "service", kChatKeyService.c_str(), "account", account.c_str(), nullptr);
  if (error) return fail(take_error(error));
  // No match is a success holding an empty optional, which keeps it apart from a look that failed.
  if (!found.items) return std::optional<DeviceKeyRecord>();
  VELMAR_TRY(auto record, read_item(G_OBJECT(found.items->data), cancellable));
  return std::optional<DeviceKeyRecord>(std::move(record));
}

Result<bool, KeyError> add_if_absent(const std::string& account, const DeviceKeyRecord& record,
                                     const std::function<void()>& before_store, GCancellable* cancellable) {
  VELMAR_TRY_VOID(require_session_bus(cancellable));
  GError* error = nullptr;
  {
    ItemList found;
    // This look asks for neither unlocking nor secrets: a locked item is already enough to answer
    // false.
    found.items = secret_password_search_sync(&kSchema, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL),
                                              cancellable, &error, "service", kChatKeyService.c_str(), "account", account.c_str(),
                                              nullptr);
    if (error) return fail(take_error(error));
    if (found.items) return false;
  }
  if (before_store) before_store();
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(record.bytes().data()),
                                        static_cast<gssize>(record.bytes().size()), "application/octet-stream");
  // libsecret replaces an item that has the same attributes, so without the look above this would
  // overwrite an existing key.
  const gboolean stored = secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, "Velmar chat device key",
                                                            value, cancellable, &error, "service", kChatKeyService.c_str(), "account",
                                                            account.c_str(), nullptr);
  secret_value_unref(value);
  // A store can fail without setting an error, and take_error cannot be given null.
  if (!stored) return fail(error ? take_error(error) : kAccess);
  return true;
}

}  // namespace

// TimedOut, Quitting and NotStarted all become Access. A store given up on may still complete
// later, so Access from an insert does not prove that nothing was written.
template <class R, class Fn>
Result<R, KeyError> LocalKeychain::bounded(Fn call) {
  auto outcome = calls_.run(options_.limit, std::move(call));
  if (outcome.end == DesktopCallEnd::Answered) return std::move(*outcome.value);
  return fail(kAccess);
}

Result<std::optional<DeviceKeyRecord>, KeyError> LocalKeychain::read(const trust::KeyScope& scope) {
  if (scope.environment() != trust::Environment::production) return fail(kInvalid);
  return bounded<std::optional<DeviceKeyRecord>>(
      [account = trust::device_key_account(scope)](GCancellable* cancellable) { return lookup(account, cancellable); });
}

Result<bool, KeyError> LocalKeychain::insert(const trust::KeyScope& scope, const DeviceKeyRecord& record) {
  if (scope.environment() != trust::Environment::production) return fail(kInvalid);
  std::string account = trust::device_key_account(scope);
  auto lock = trust::lock_scope_file(lock_dir_, trust::lock_file_name("chat-device-v1-", account), options_.lock_wait);
  if (!lock) return fail(kAccess);
  // The call owns the lock and its copy of the record, both released only
  // when the keyring call ends.
  trust::ScopeLock held = std::move(*lock);
  auto copy = std::make_shared<DeviceKeyRecord>();
  copy->bytes() = record.bytes();
  // The closure holds copies and no pointer to this object, because it may still be running after
  // insert has returned.
  return bounded<bool>([held, copy, account = std::move(account), before = options_.before_store](GCancellable* cancellable) {
    return add_if_absent(account, *copy, before, cancellable);
  });
}

trust::DeviceKeys local_device_keys(std::filesystem::path lock_dir) {
  return trust::DeviceKeys(std::make_shared<LocalKeychain>(std::move(lock_dir)));
}

}  // namespace velmar
