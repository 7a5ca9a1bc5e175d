/*
 * Finds, stores and removes keyring items for several features, with the user_ value choosing both
 * the service name and the feature named in messages. Each operation copies what it needs into a
 * closure; bounded runs that closure on a desktop call thread and waits up to the limit. Keyring
 * faults are worded on that thread, while a call without an answer gets its message from bounded.
 */
#include "platform/desktop_secret_items.hpp"

#include <string>

#include "platform/secret_service_items.hpp"
#include "support/platform_words.hpp"

namespace velmar {
namespace {

using secret_items::SecretItemFault;

// Narration keys are filed under a service of their own.
std::string service_of(SecretItemsUser user) {
  // Find, store and remove must all go through this choice, or an item stored under one service
  // would not be found under the other.
  return std::string(user == SecretItemsUser::Narration ? secret_items::kNarrationService : secret_items::kService);
}

std::string needed_by(SecretItemsUser user) {
  switch (user) {
    case SecretItemsUser::Cloud: return "Velmar Cloud";
    case SecretItemsUser::DocumentSharing: return "Document sharing";
    case SecretItemsUser::Socials: return "Social posting";
    case SecretItemsUser::Narration: return "Narration";
  }
  // Reached by a value outside the listed ones; the message then names the application as a whole.
  return "Velmar";
}

// A missing service becomes Unreachable and names the feature that needed it, such as "Narration
// needs a" followed by the keyring's name. Other faults become Failed with their message moved
// over.
template <class T>
Result<T, SecretItemFault> worded(SecretItemsUser user, Result<T, secret_service::Fault> answer) {
  if (answer) return std::move(*answer);
  if (answer.error().missing_service)
    return fail(SecretItemFault{SecretItemFault::Kind::Unreachable,
                                needed_by(user) + " needs a " + platform_words::kKeyring + " (" +
                                    platform_words::kKeyringServices + "), and none is running"});
  return fail(SecretItemFault{SecretItemFault::Kind::Failed, std::move(answer.error().message)});
}

}  // namespace

template <class R, class Fn>
Result<R, SecretItemFault> DesktopSecretItems::bounded(Fn call) {
  auto outcome = calls_.run(limit_, std::move(call));
  // The value is set when the end is Answered, so it is not touched in the other cases.
  if (outcome.end == DesktopCallEnd::Answered) return std::move(*outcome.value);
  return fail(SecretItemFault{SecretItemFault::Kind::Failed, secret_service::unanswered(outcome.end, limit_)});
}

Result<std::optional<age::WipedBytes>, SecretItemFault> DesktopSecretItems::find(std::string_view account) {
  return bounded<std::optional<age::WipedBytes>>(
      [user = user_, account = std::string(account)](GCancellable* cancellable) {
        return worded(user, secret_service::find(service_of(user), account, cancellable));
      });
}

Result<Ok, SecretItemFault> DesktopSecretItems::store(std::string_view account, std::string_view label,
                                                      std::span<const unsigned char> data,
                                                      std::shared_ptr<const void> hold) {
  // The call owns a wiped copy of the data and the caller's hold, both
  // released only when the keyring call really ends.
  auto copy = std::make_shared<age::WipedBytes>(
      age::wiped_copy({reinterpret_cast<const char*>(data.data()), data.size()}));
  // A store that timed out may still be written later, so a Failed answer does not prove the old
  // item is unchanged.
  return bounded<Ok>([user = user_, account = std::string(account), label = std::string(label), copy,
                      hold = std::move(hold)](GCancellable* cancellable) {
    return worded(user, secret_service::store_binary(service_of(user), account, label.c_str(), {copy->data(), copy->size()},
                                                     cancellable));
  });
}

Result<Ok, SecretItemFault> DesktopSecretItems::remove(std::string_view account, std::shared_ptr<const void> hold) {
  // The hold is not used inside the closure; capturing it keeps it alive until the removal has
  // ended, even after the caller stopped waiting.
  return bounded<Ok>([user = user_, account = std::string(account), hold = std::move(hold)](GCancellable* cancellable) {
    return worded(user, secret_service::clear(service_of(user), account, cancellable));
  });
}

}  // namespace velmar
