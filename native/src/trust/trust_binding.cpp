/*
 * Notices when the stored record changes under its holder: check compares its digest with the last
 * one seen, and commit checks first, then writes the next revision against that same digest.
 */
#include "trust/trust_binding.hpp"

#include "trust/trust_record.hpp"

namespace velmar::trust {

Result<Ok, ChatError> Binding::check() {
  if (closed()) return fail(ChatError{ChatErrorKind::Closed});
  auto stored = store_->read(scope_);
  if (!stored) return closing(stored.error());
  // No record matches only an absent last digest, so a deleted record counts as a change.
  const std::optional<Digest> now = *stored ? std::optional(digest(**stored)) : std::nullopt;
  if (now != last_digest_) return closing(ChatError{ChatErrorKind::VerificationChanged});
  return Ok{};
}

Result<Ok, ChatError> Binding::commit(const Ledger& ledger) {
  VELMAR_TRY_VOID(check());
  if (revision_ == UINT64_MAX) return fail(ChatError{ChatErrorKind::LimitReached});
  VELMAR_TRY(auto bytes, encode(scope_, record_id_, revision_ + 1, last_digest_.value_or(Digest{}), ledger));
  auto written = store_->compare_exchange(scope_, last_digest_, bytes);
  if (!written) return closing(written.error());
  last_digest_ = digest(bytes);
  ++revision_;
  return Ok{};
}

Result<Ok, ChatError> Binding::check_memory() const {
  if (closed()) return fail(ChatError{ChatErrorKind::Closed});
  return Ok{};
}

Binding Binding::read_snapshot() const {
  Binding copy = *this;
  // A plain copy shares the flag, so closing the copy would close the original too.
  copy.closed_ = std::make_shared<std::atomic<bool>>(closed());
  return copy;
}

}  // namespace velmar::trust
