#pragma once
// An authority: a grant bound to the verified company directory and to the
// account scope it was made for, alive for at most ten minutes, both by the
// wall clock and by a monotonic deadline that setting the wall clock back
// cannot extend. Every stage of a share re-checks that the authority it
// started under is still the current, live one.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "document_crypto/grant.hpp"

namespace velmar::document_crypto {

inline constexpr std::uint64_t kMaxAuthorityLifeMs = 600'000;

// The two clocks an authority is judged by. The product reads the system's;
// tests move their own.
class DocumentClock {
 public:
  using instant = std::chrono::steady_clock::time_point;
  virtual ~DocumentClock() = default;
  // Unix milliseconds.
  virtual std::uint64_t wall_ms() const = 0;
  virtual instant monotonic() const = 0;
};

std::shared_ptr<const DocumentClock> system_document_clock();

// The current company attachment.
struct AuthorityScope {
  Uuid company_id{};
  Uuid generation{};
  Uuid user_id{};
  std::uint8_t environment = 0;

  bool operator==(const AuthorityScope&) const = default;
};

// Made only from verified parts; copies are deep and independent.
class Authority {
 public:
  // `members`: the member user ids of the verified company directory;
  // `expires_ms`: the earliest expiry of the verified inputs.
  static Result<Authority, DocumentFailure> from_verified_parts(
      const AuthorityScope& scope, const Grant& grant, std::span<const Uuid> members, std::uint64_t expires_ms,
      std::uint64_t now_ms, std::shared_ptr<const DocumentClock> clock = system_document_clock());
  // Both live and the same authority: the same scope and grant commitment.
  static Result<Ok, DocumentFailure> same(const Authority& a, const Authority& b, std::uint64_t now_ms);
  // The clock is shared: it holds no state of the authority.
  static Authority clone(const Authority& authority) { return authority; }

  // Live at `now_ms` and before its deadline, with a valid grant.
  Result<Ok, DocumentFailure> check_live(std::uint64_t now_ms) const;

  const Grant& grant() const { return grant_; }
  DocumentClock::instant deadline() const { return deadline_; }
  std::uint64_t created_ms() const { return created_ms_; }
  std::uint64_t expires_ms() const { return expires_ms_; }
  const AuthorityScope& scope() const { return scope_; }
  // The clock `deadline` was taken on, so every copy is judged by it.
  const DocumentClock& clock() const { return *clock_; }

 private:
  Authority(Grant grant, std::uint64_t created_ms, std::uint64_t expires_ms, AuthorityScope scope,
            std::shared_ptr<const DocumentClock> clock)
      : grant_(std::move(grant)),
        deadline_(clock->monotonic() + std::chrono::milliseconds(expires_ms - created_ms)),
        created_ms_(created_ms),
        expires_ms_(expires_ms),
        scope_(scope),
        clock_(std::move(clock)) {}

  Grant grant_;
  DocumentClock::instant deadline_{};
  std::uint64_t created_ms_ = 0;
  std::uint64_t expires_ms_ = 0;
  AuthorityScope scope_;
  std::shared_ptr<const DocumentClock> clock_;
};

// Where an operation that runs for a while takes the current authority
// from, before and again after its long step. Document sharing holds the
// current authority and gives deep copies with its own copy routine, which
// must give what `Authority::clone` gives.
class CurrentAuthority {
 public:
  virtual ~CurrentAuthority() = default;
  virtual Authority copy() const = 0;
};

}  // namespace velmar::document_crypto
