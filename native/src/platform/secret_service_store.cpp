#include "platform/secret_service_store.hpp"

#include <cstring>
#include <string>

#include "platform/secret_service_items.hpp"
#include "support/platform_words.hpp"

namespace velmar {
namespace {

using locked::LockedSecret;

const char* label(LockedSecret secret) {
  return secret == LockedSecret::Identity ? "Velmar locked files key" : "Velmar locked files PIN";
}

const std::string kService(locked::kLockedSecretService);

template <class T>
Result<T, NativeError> worded(Result<T, secret_service::Fault> answer) {
  if (answer) return std::move(*answer);
  const auto& fault = answer.error();
  return fail(fault.missing_service ? locked::no_keyring_error() : locked::keyring_error(fault.message));
}

Result<std::optional<age::WipedBytes>, NativeError> lookup(const std::string& account, GCancellable* cancellable) {
  return worded(secret_service::find(kService, account, cancellable));
}

// libsecret's store always replaces a matching item. A CreateOnly store
// searches first, in the same call, unlocking as a lookup does: an item found
// (readable or not) or a search that could not finish stops it.
Result<Ok, NativeError> keep(LockedSecret secret, const std::string& account, const age::WipedBytes& terminated,
                             locked::StoreMode mode, GCancellable* cancellable) {
  if (mode == locked::StoreMode::CreateOnly) {
    VELMAR_TRY(bool there, worded(secret_service::exists(kService, account, cancellable)));
    if (there) return fail(locked::existing_item_error(secret));
  }
  return worded(secret_service::store(kService, account, label(secret), terminated, cancellable));
}

Result<Ok, NativeError> clear(const std::string& account, GCancellable* cancellable) {
  return worded(secret_service::clear(kService, account, cancellable));
}

}  // namespace

template <class R, class Fn>
Result<R, NativeError> SecretServiceStore::bounded(Fn call) {
  auto outcome = calls_.run(limit_, std::move(call));
  if (outcome.end == DesktopCallEnd::Answered) return std::move(*outcome.value);
  return fail(locked::keyring_error(secret_service::unanswered(outcome.end, limit_)));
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
