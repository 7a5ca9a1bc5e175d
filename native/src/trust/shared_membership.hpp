#pragma once
// The membership as ceremonies and the chat session share it: one lock
// around it, poisoned for good when a holder fails half-way, after which
// every user answers Closed.
#include <memory>

#include "support/guarded.hpp"
#include "trust/account_membership.hpp"

namespace velmar::trust {

using SharedMembership = Guarded<AccountMembership>;

// Runs fn(AccountMembership&) under the lock; Closed when it is poisoned.
template <class Fn>
auto with_membership(SharedMembership& membership, Fn&& fn) -> decltype(fn(std::declval<AccountMembership&>())) {
  auto answer = membership.with(std::forward<Fn>(fn));
  if (!answer) return fail(ChatError{ChatErrorKind::Closed});
  return std::move(*answer);
}

}  // namespace velmar::trust
