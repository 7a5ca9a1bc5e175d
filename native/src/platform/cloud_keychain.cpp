/*
 * Finds and removes the cloud session's keyring items, each as a time-limited desktop call. The
 * closure runs on the call's thread, where worded turns a keyring fault into one with a message
 * for the user; bounded then passes that answer on, or makes a fault of its own when none came.
 */
#include "platform/cloud_keychain.hpp"

#include <string>

#include "platform/secret_service_items.hpp"
#include "support/platform_words.hpp"

namespace velmar {
namespace {

using cloud_session::SecretItemFault;

const std::string kService(cloud_session::kKeychainService);

// Passes success through unchanged, an empty find included. A missing service becomes Unreachable
// with a fixed text; other faults become Failed and keep the keyring's own message.
template <class T>
Result<T, SecretItemFault> worded(Result<T, secret_service::Fault> answer) {
  if (answer) return std::move(*answer);
  if (answer.error().missing_service)
    return fail(SecretItemFault{SecretItemFault::Kind::Unreachable,
                              "Velmar Cloud needs a " + platform_words::kKeyring + " (" +
                                  platform_words::kKeyringServices + "), and none is running"});
  return fail(SecretItemFault{SecretItemFault::Kind::Failed, std::move(answer.error().message)});
}

}  // namespace

template <class R, class Fn>
Result<R, SecretItemFault> SecretServiceKeychain::bounded(Fn call) {
  auto outcome = calls_.run(limit_, std::move(call));
  if (outcome.end == DesktopCallEnd::Answered) return std::move(*outcome.value);
  return fail(SecretItemFault{SecretItemFault::Kind::Failed, secret_service::unanswered(outcome.end, limit_)});
}

Result<std::optional<age::WipedBytes>, SecretItemFault> SecretServiceKeychain::find(std::string_view account) {
  // The account is copied because the view's characters may be gone by the time an abandoned call
  // ends.
  return bounded<std::optional<age::WipedBytes>>([account = std::string(account)](GCancellable* cancellable) {
    return worded(secret_service::find(kService, account, cancellable));
  });
}

Result<Ok, SecretItemFault> SecretServiceKeychain::remove(std::string_view account) {
  return bounded<Ok>([account = std::string(account)](GCancellable* cancellable) {
    return worded(secret_service::clear(kService, account, cancellable));
  });
}

}  // namespace velmar
