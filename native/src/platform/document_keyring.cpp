/*
 * Stores, reads and removes items under one fixed service name in the Secret Service. Each method
 * copies its arguments into a closure and passes it to bounded, which runs it through calls_ under
 * the time limit. Inside the closure, document_worded turns a Secret Service fault into a
 * KeyringFault; when no answer comes, bounded words the fault itself, so callers meet a single
 * fault type.
 */
#include "platform/document_keyring.hpp"

#include <string>

#include "cloud_session/secret_items.hpp"
#include "platform/secret_service_items.hpp"
#include "support/platform_words.hpp"

namespace velmar {
namespace {

using document_crypto::KeyringFault;

const std::string kDocumentService(cloud_session::kKeychainService);

// Only a missing service becomes Unreachable; every other fault is Failed and keeps the message it
// came with.
template <class T>
Result<T, KeyringFault> document_worded(Result<T, secret_service::Fault> answer) {
  if (answer) return std::move(*answer);
  if (answer.error().missing_service)
    return fail(KeyringFault{KeyringFault::Kind::Unreachable,
                             "Document sharing needs a " + platform_words::kKeyring + " (" +
                                 platform_words::kKeyringServices + "), and none is running"});
  return fail(KeyringFault{KeyringFault::Kind::Failed, std::move(answer.error().message)});
}

}  // namespace

template <class R, class Fn>
Result<R, KeyringFault> SecretServiceDocumentItems::bounded(Fn call) {
  // Answered means only that the closure returned: the value passed on may itself hold a fault.
  // The value is read in that case alone.
  auto outcome = calls_.run(limit_, std::move(call));
  if (outcome.end == DesktopCallEnd::Answered) return std::move(*outcome.value);
  return fail(KeyringFault{KeyringFault::Kind::Failed, secret_service::unanswered(outcome.end, limit_)});
}

Result<std::optional<age::WipedBytes>, KeyringFault> SecretServiceDocumentItems::find(std::string_view account) {
  // The account is copied because the view may point at text that is gone before the closure runs
  // or ends.
  return bounded<std::optional<age::WipedBytes>>([account = std::string(account)](GCancellable* cancellable) {
    return document_worded(secret_service::find(kDocumentService, account, cancellable));
  });
}

Result<Ok, KeyringFault> SecretServiceDocumentItems::store(std::string_view account,
                                                           std::span<const unsigned char> data,
                                                           std::shared_ptr<const void> hold) {
  // The call owns a wiped copy of the data and the caller's hold, both
  // released only when the keyring call really ends.
  auto copy = std::make_shared<age::WipedBytes>(
      age::wiped_copy({reinterpret_cast<const char*>(data.data()), data.size()}));
  return bounded<Ok>([account = std::string(account), copy, hold = std::move(hold)](GCancellable* cancellable) {
    return document_worded(secret_service::store_binary(kDocumentService, account, "Velmar document sharing",
                                                       {copy->data(), copy->size()}, cancellable));
  });
}

Result<Ok, KeyringFault> SecretServiceDocumentItems::remove(std::string_view account, std::shared_ptr<const void> hold) {
  return bounded<Ok>([account = std::string(account), hold = std::move(hold)](GCancellable* cancellable) {
    return document_worded(secret_service::clear(kDocumentService, account, cancellable));
  });
}

}  // namespace velmar
