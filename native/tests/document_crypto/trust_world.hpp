/*
 * Carries changes to a DocumentTrust from request to stored record in memory. A helper reads the
 * current revision, asks the trust for a pending change, derives the matching sheet from it and
 * hands both to approve_guarded. The store and the clock are shared with the trust, so a test can
 * make writes fail, act in the middle of one or move time while the trust is in use.
 */
#pragma once
// A document trust ledger to work on: the local device of one company, a
// store in memory that keeps the record as the keyring would (and can be
// made to fail or to take its time), a clock the test moves, the member
// list, and the review sheet's approval of a pending change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document_crypto/devices.hpp"
#include "document_crypto/grants.hpp"
#include "document_crypto/recipient_snapshot.hpp"

namespace velmar::document_crypto::test {

inline constexpr std::uint64_t kDay = 86'400'000;
// This is 2,592,000,000 ms, more than a signed 32-bit integer holds, so sums with it must stay in
// 64 bits.
inline constexpr std::uint64_t kThirtyDays = 30 * kDay;

// Holds a single record and ignores the scope and card it is asked for, so one store serves one
// local device.
class MemoryStore final : public ProtectedStore {
 public:
  Result<std::optional<std::string>, TrustFailure> read(const DocumentKeyScope&, const CardBytes&) override {
    if (fail_reads) return fail(TrustFailure::Unavailable);
    return record;
  }
  Result<Ok, TrustFailure> compare_exchange(const DocumentKeyScope&, const CardBytes&,
                                            const std::optional<Digest>& expected, std::string_view next,
                                            const WriteGuard& guard) override {
    // Counted before any check, so refused and failed attempts are included.
    ++writes;
    if (fail_writes) return fail(TrustFailure::Unavailable);
    // Both sides must be absent, as on the first write, or the stored record must hash to the
    // expected digest.
    if (record.has_value() != expected.has_value() || (record && ledger_hash(*record) != *expected))
      return fail(TrustFailure::Changed);
    // The hook runs after the comparison and before the guard, so whatever it changes is what the
    // guard then judges. A guard that refuses leaves the record as it was.
    if (before_write) before_write();
    auto allowed = guard();
    if (!allowed) return fail(allowed.error());
    record = std::string(next);
    return Ok{};
  }

  std::optional<std::string> record;
  bool fail_reads = false, fail_writes = false;
  int writes = 0;
  std::function<void()> before_write;  // the keyring taking its time
};

inline const WriteGuard kOpenGuard = [] { return Result<Ok, TrustFailure>(Ok{}); };

// Every field is copied from the pending change, so the sheet matches it. A test of a mismatch has
// to alter a field afterwards.
inline DocumentSheetApproval sheet_for(const PendingDocumentApproval& pending) {
  return {sheet_kind(pending.action()), pending.request_id(), pending.fingerprint()};
}

struct TrustWorld {
  Uuid company = random_v4();
  DocumentSecret local = device(company, random_v4());
  DocumentCard local_card = card_of(local);
  DocumentKeyScope scope = DocumentKeyScope::make(kProduction, company, local.user_id(), local.device_id()).value();
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
  std::vector<Uuid> members{local.user_id()};

  // Each call opens another trust over the same store and clock, so a second one works on the
  // record the first has written.
  DocumentTrust open() { return DocumentTrust::open(store, scope, local_card, clock).value(); }
  std::uint64_t now() const { return clock->wall_ms(); }
  std::uint64_t later() const { return now() + kThirtyDays; }

  // A device of a new member, or of the member `user`.
  DocumentSecret peer(std::optional<Uuid> user = std::nullopt) {
    const Uuid id = user.value_or(random_v4());
    // A user already listed is not added again, so several devices of one member share one place
    // in the sorted list.
    if (std::find(members.begin(), members.end(), id) == members.end()) {
      members.push_back(id);
      std::sort(members.begin(), members.end());
    }
    return device(company, id);
  }

  Result<Ok, TrustFailure> approve(DocumentTrust& trust, Result<PendingDocumentApproval, TrustFailure> pending) {
    if (!pending) return fail(pending.error());
    // The sheet is built in its own statement because the pending change is moved from in the next
    // one.
    const DocumentSheetApproval sheet = sheet_for(*pending);
    return trust.approve_guarded(std::move(*pending), sheet, members, now(), kOpenGuard);
  }
  void approve_local(DocumentTrust& trust) {
    ASSERT_TRUE(approve(trust, trust.setup(revision(trust), now(), later())));
  }
  // An expiry of 0 stands for thirty days from the clock's present time, so a literal 0 cannot be
  // passed through this helper.
  void approve_peer(DocumentTrust& trust, const DocumentSecret& peer, std::uint64_t expires = 0) {
    ASSERT_TRUE(approve(trust, trust.compare(card_of(peer), revision(trust), members, now(), expires ? expires : later())));
  }
  void approve_recovery(DocumentTrust& trust, const std::string& recipient, std::uint64_t expires = 0) {
    ASSERT_TRUE(approve(trust, trust.recovery(recipient, revision(trust), now(), expires ? expires : later())));
  }
  std::uint64_t revision(DocumentTrust& trust) { return trust.current().value().state().ledger.revision; }
  Ledger ledger(DocumentTrust& trust) { return trust.current().value().state().ledger; }
};

}  // namespace velmar::document_crypto::test
