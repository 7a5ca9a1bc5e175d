#pragma once
// Grants, authorities and clocks for the sharing-stage suites: a company of
// devices of distinct users (the first writes), its grant, authorities for
// any member, a clock the test moves, and a current authority it can swap.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "document_crypto/devices.hpp"
#include "document_crypto/incoming_package.hpp"

namespace velmar::document_crypto::test {

inline constexpr std::uint64_t kStart = 1'800'000'000'000;

// Wall and monotonic time that move only when told; the wall clock may go
// back, the monotonic one only forward.
class TestClock final : public DocumentClock {
 public:
  std::uint64_t wall_ms() const override { return wall_.load(); }
  instant monotonic() const override { return instant{} + std::chrono::milliseconds(mono_.load()); }
  void set_wall(std::uint64_t ms) { wall_ = ms; }
  // Both clocks forward by `ms`.
  void advance(std::uint64_t ms) {
    wall_ += ms;
    mono_ += ms;
  }
  void advance_monotonic(std::uint64_t ms) { mono_ += ms; }

 private:
  std::atomic<std::uint64_t> wall_{kStart};
  std::atomic<std::uint64_t> mono_{1'000'000};
};

inline Grant grant_of(const Company& company) {
  Grant g;
  for (const auto& d : company.devices) g.recipients.push_back({d.public_part(), d.user_id()});
  g.recovery_recipient = company.recovery_text();
  g.company_id = company.id;
  g.document_id = random_v4();
  g.creator_user_id = company.writer().user_id();
  g.writer_user_id = company.writer().user_id();
  g.writer_device_id = company.writer().device_id();
  g.revision = 7;
  g.membership_revision = 5;
  g.package_revision = 7;
  g.environment = company.writer().environment();
  return g;
}

inline std::vector<Uuid> members_of(const Grant& grant) {
  std::vector<Uuid> members;
  for (const auto& r : grant.recipients) members.push_back(r.user_id);
  return members;
}

// Everything one share needs: the company, its grant, the clock, and one
// attachment generation for every authority made from them.
struct Share {
  Company company;
  Grant grant;
  std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
  Uuid generation = random_v4();

  explicit Share(std::size_t devices = 3) : company(devices), grant(grant_of(company)) {}

  AuthorityScope scope_for(const DocumentSecret& device) const {
    return {company.id, generation, device.user_id(), device.environment()};
  }
  // An authority for `device`'s user living `life_ms` from the clock's now.
  Authority authority_for(const DocumentSecret& device, std::uint64_t life_ms = kMaxAuthorityLifeMs) const {
    return authority_of(scope_for(device), grant, life_ms);
  }
  Authority authority_of(const AuthorityScope& scope, const Grant& of,
                         std::uint64_t life_ms = kMaxAuthorityLifeMs) const {
    const std::uint64_t now = clock->wall_ms();
    return std::move(Authority::from_verified_parts(scope, of, members_of(of), now + life_ms, now, clock)).value();
  }
  Authority writer_authority() const { return authority_for(company.writer()); }
};

// The current authority of a test: a copy of whatever it holds now. The
// hook runs after each copy with the number of copies so far, so a test can
// act in the middle of a stage (after its first check, during its long step).
class HeldAuthority final : public CurrentAuthority {
 public:
  explicit HeldAuthority(Authority authority, std::function<void(int)> on_copy = {})
      : authority_(std::move(authority)), on_copy_(std::move(on_copy)) {}
  Authority copy() const override {
    std::unique_lock lock(mutex_);
    Authority out = Authority::clone(authority_);
    const int copies = ++copies_;
    lock.unlock();
    if (on_copy_) on_copy_(copies);
    return out;
  }
  void replace(Authority authority) {
    std::lock_guard lock(mutex_);
    authority_ = std::move(authority);
  }
  int copies() const {
    std::lock_guard lock(mutex_);
    return copies_;
  }

 private:
  mutable std::mutex mutex_;
  Authority authority_;
  std::function<void(int)> on_copy_;
  mutable int copies_ = 0;
};

// A refusal case's hook: the copy number, the current authority and the
// cancel flag the stage watches.
using CopyHook = std::function<void(int, HeldAuthority&, std::atomic<bool>&)>;

// The current authority of one refusal case: the hook runs once with copy 0
// before the stage, then after every copy the stage takes; the flag is then
// set to `cancel_first`.
class HookedAuthority {
 public:
  HookedAuthority(const Authority& authority, CopyHook hook, std::shared_ptr<std::atomic<bool>> flag, bool cancel_first)
      : hook_(std::move(hook)), flag_(std::move(flag)), held_(Authority::clone(authority), [this](int n) {
          if (hook_) hook_(n, held_, *flag_);
        }) {
    if (hook_) hook_(0, held_, *flag_);
    flag_->store(cancel_first);
  }
  HookedAuthority(const HookedAuthority&) = delete;
  HookedAuthority& operator=(const HookedAuthority&) = delete;
  HeldAuthority& held() { return held_; }

 private:
  CopyHook hook_;
  std::shared_ptr<std::atomic<bool>> flag_;
  HeldAuthority held_;
};

template <class T>
DocumentFailure failure_of(const Result<T, DocumentFailure>& r) {
  EXPECT_FALSE(r.ok()) << "expected a refusal";
  return r.ok() ? DocumentFailure::Invalid : r.error();
}

// `content` reviewed, approved and sealed by the writer at the clock's now.
inline Result<Outgoing, DocumentFailure> send(const Share& share, std::string content, bool through_mailbox = true,
                                              CancelFlag flag = nullptr) {
  const Authority writer = share.writer_authority();
  const std::uint64_t now = share.clock->wall_ms();
  auto snapshot = SelectedSnapshot::from_native_selection("shared.md", std::move(content));
  if (!snapshot) return fail(snapshot.error());
  VELMAR_TRY(Review review, SelectedSnapshot::review(std::move(*snapshot), writer, flag, now));
  VELMAR_TRY(ApprovedSnapshot approved, Review::approve_from_native_sheet(std::move(review), writer, now));
  const HeldAuthority current(Authority::clone(writer));
  return through_mailbox
             ? ApprovedSnapshot::encrypt_package(std::move(approved), share.company.writer(), current, random_v4())
             : ApprovedSnapshot::encrypt(std::move(approved), share.company.writer(), current, random_v4());
}

inline CancelFlag no_flag() { return std::make_shared<std::atomic<bool>>(false); }
inline CancelFlag set_flag() { return std::make_shared<std::atomic<bool>>(true); }

}  // namespace velmar::document_crypto::test
