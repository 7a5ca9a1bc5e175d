/*
 * Makes authorities and judges whether they are still live and still the same. from_verified_parts
 * checks the grant, scope, members and expiry before it calls the private constructor, which turns
 * the remaining life into a monotonic deadline. check_live tests both clocks on each call, and
 * `same` builds on it.
 */
#include "document_crypto/authority.hpp"

#include <algorithm>

#include "trust/now_ms.hpp"

namespace velmar::document_crypto {
namespace {

class SystemClock final : public DocumentClock {
 public:
  std::uint64_t wall_ms() const override { return trust::peer::now_ms(); }
  instant monotonic() const override { return std::chrono::steady_clock::now(); }
};

bool contains(std::span<const Uuid> members, const Uuid& user) {
  return std::find(members.begin(), members.end(), user) != members.end();
}

}  // namespace

std::shared_ptr<const DocumentClock> system_document_clock() {
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

Result<Authority, DocumentFailure> Authority::from_verified_parts(const AuthorityScope& scope, const Grant& grant,
                                                                  std::span<const Uuid> members,
                                                                  std::uint64_t expires_ms, std::uint64_t now_ms,
                                                                  std::shared_ptr<const DocumentClock> clock) {
  VELMAR_TRY_VOID(Grant::validate(grant));
  if (!is_v4(scope.generation)) return fail(DocumentFailure::Invalid);
  if (scope.environment != grant.environment || scope.company_id != grant.company_id)
    return fail(DocumentFailure::Refused);
  if (!contains(members, scope.user_id) || !grant.lists_user(scope.user_id)) return fail(DocumentFailure::Refused);
  for (const Recipient& r : grant.recipients)
    if (!contains(members, r.user_id)) return fail(DocumentFailure::Refused);
  // The first test keeps the unsigned subtraction from wrapping. With now at 1,000,000, an expiry
  // of 1,600,000 passes and 1,600,001 is refused.
  if (now_ms >= expires_ms || expires_ms - now_ms > kMaxAuthorityLifeMs) return fail(DocumentFailure::Refused);
  // The constructor reads this clock to set the deadline, so null must be refused first.
  if (!clock) return fail(DocumentFailure::Invalid);

  return Authority(Grant::clone(grant), now_ms, expires_ms, scope, std::move(clock));
}

Result<Ok, DocumentFailure> Authority::check_live(std::uint64_t now_ms) const {
  // A wall time before creation also counts as expired, and both ends are exclusive: at
  // expires_ms_ exactly the authority is over.
  if (now_ms < created_ms_ || now_ms >= expires_ms_ || clock_->monotonic() >= deadline_)
    return fail(DocumentFailure::Expired);
  return Grant::validate(grant_);
}

Result<Ok, DocumentFailure> Authority::same(const Authority& a, const Authority& b, std::uint64_t now_ms) {
  // Liveness comes first, so an expired authority gives Expired even when the scopes differ too.
  VELMAR_TRY_VOID(a.check_live(now_ms));
  VELMAR_TRY_VOID(b.check_live(now_ms));
  if (a.scope_ != b.scope_) return fail(DocumentFailure::Changed);
  VELMAR_TRY(const Digest mine, Grant::commitment(a.grant_));
  VELMAR_TRY(const Digest theirs, Grant::commitment(b.grant_));
  if (mine != theirs) return fail(DocumentFailure::Changed);
  return Ok{};
}

}  // namespace velmar::document_crypto
