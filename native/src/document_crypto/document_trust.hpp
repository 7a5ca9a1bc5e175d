#pragma once
// The handle through which a device changes and reads its document trust
// ledger. Every change is first prepared as a pending approval (the text and
// code a native review sheet shows) and applied only when that sheet came
// back approved for exactly this request, within two minutes and while the
// ledger is still the one the approval was prepared on. Clones share one
// state and one failure flag: once the stored ledger diverged from the
// state, or a write failed, every clone refuses until the ledger is opened
// again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "document_crypto/authority.hpp"
#include "document_crypto/ledger_rules.hpp"
#include "document_crypto/ledger_storage.hpp"
#include "document_crypto/review_sheet.hpp"

namespace velmar::document_crypto {

inline constexpr std::uint64_t kApprovalWindowMs = 120'000;

// The opened ledger and the digest of the record it came from (none while
// nothing is stored).
struct State {
  Ledger ledger;
  std::optional<Digest> stored;
};

struct LocalAction {
  std::uint64_t expires_ms = 0;
};
struct PairAction {
  DocumentCard peer;
  std::uint64_t expires_ms = 0;
};
struct RecoveryAction {
  std::string recipient;
  std::uint64_t expires_ms = 0;
};
struct RevokeAction {
  DocumentCard card;
};
struct ReplaceAction {
  DocumentCard old_card, new_card;
  std::uint64_t expires_ms = 0;
};
using Action = std::variant<LocalAction, PairAction, RecoveryAction, RevokeAction, ReplaceAction>;

// The review sheet kind of each action.
std::uint8_t sheet_kind(const Action& action);

struct SharedState;

class PendingDocumentApproval {
 public:
  PendingDocumentApproval(PendingDocumentApproval&&) = default;
  PendingDocumentApproval& operator=(PendingDocumentApproval&&) = default;

  // The sheet to show, or the sign-in error once the approval is not live.
  Result<DocumentReviewRequest, NativeError> dialog() const;
  // Live: its handle still open and unfailed, within its two minutes on the
  // monotonic clock, and the ledger unchanged. Never waits for the state.
  Result<Ok, TrustFailure> check_memory() const;

  const std::string& text() const { return text_; }
  const Action& action() const { return action_; }
  const Uuid& request_id() const { return request_id_; }
  const Digest& fingerprint() const { return fingerprint_; }
  std::uint64_t revision() const { return revision_; }
  std::uint64_t created_ms() const { return created_ms_; }
  const std::optional<Digest>& stored() const { return stored_; }
  const std::optional<Digest>& replacement_code() const { return replacement_code_; }
  DocumentClock::instant deadline() const { return deadline_; }

 private:
  PendingDocumentApproval() = default;

  std::string text_;
  Action action_;
  DocumentClock::instant deadline_{};
  // Weak: a pending approval does not keep the ledger open.
  std::weak_ptr<SharedState> state_;
  std::weak_ptr<std::atomic<bool>> failed_;
  std::shared_ptr<const DocumentClock> clock_;
  Uuid request_id_{};
  Digest fingerprint_{};
  std::uint64_t revision_ = 0, created_ms_ = 0;
  std::optional<Digest> stored_, replacement_code_;
  friend class DocumentTrust;
};

struct DocumentTrustSummary {
  std::optional<std::string> recovery_recipient;
  std::uint64_t verified_devices = 0;
  std::uint64_t revision = 0;
  bool local_approved = false;
  bool recovery_approved = false;
};

class TrustedDocumentSnapshot;

// Clock values are the caller's Unix milliseconds; member lists are the
// company's current member ids, ascending. Every operation does blocking
// keyring and lock-file work.
class DocumentTrust {
 public:
  static Result<DocumentTrust, TrustFailure> open(std::shared_ptr<ProtectedStore> store,
                                                  const DocumentKeyScope& scope, const DocumentCard& local_card,
                                                  std::shared_ptr<const DocumentClock> clock = system_document_clock());

  DocumentTrust(DocumentTrust&&) = default;
  DocumentTrust& operator=(DocumentTrust&&) = default;
  // Shares the store, the state and the failure flag.
  DocumentTrust clone() const { return DocumentTrust(*this); }

  Result<PendingDocumentApproval, TrustFailure> setup(std::uint64_t expected_revision, std::uint64_t now,
                                                      std::uint64_t expires);
  Result<PendingDocumentApproval, TrustFailure> compare(const DocumentCard& peer, std::uint64_t expected_revision,
                                                        std::span<const Uuid> members, std::uint64_t now,
                                                        std::uint64_t expires);
  Result<PendingDocumentApproval, TrustFailure> recovery(std::string_view recipient, std::uint64_t expected_revision,
                                                         std::uint64_t now, std::uint64_t expires);
  Result<PendingDocumentApproval, TrustFailure> revoke_card(const DocumentCard& card, std::uint64_t expected_revision,
                                                            std::uint64_t now);
  Result<PendingDocumentApproval, TrustFailure> replace_cards(const DocumentCard& old_card,
                                                              const DocumentCard& new_card,
                                                              std::uint64_t expected_revision,
                                                              std::span<const Uuid> members, std::uint64_t now,
                                                              std::uint64_t expires);

  // Applies and stores the change once the sheet approved it; the approval
  // is used up whatever the answer. `guard` is consulted first and again
  // immediately before the keyring write.
  Result<Ok, TrustFailure> approve_guarded(PendingDocumentApproval approval, const DocumentSheetApproval& sheet,
                                           std::span<const Uuid> members, std::uint64_t now,
                                           const WriteGuard& guard);

  Result<DocumentTrustSummary, TrustFailure> summary(std::span<const Uuid> members, std::uint64_t now);

  // The approved cards of chosen members with the recovery recipient,
  // frozen for one sealing (recipient_snapshot.hpp).
  Result<TrustedDocumentSnapshot, TrustFailure> snapshot_for(const DocumentKeyScope& scope,
                                                             std::span<const Uuid> recipients,
                                                             std::span<const Uuid> members,
                                                             const DocumentCard& local_card, std::uint64_t now);
  // The public parts of every approved, unexpired card of the company.
  Result<std::vector<DocumentPublic>, TrustFailure> mailbox_pins(std::uint64_t now);

  // The state, locked until this is dropped, checked against the store.
  class Locked {
   public:
    State& state() { return *state_; }

   private:
    Locked(std::unique_lock<std::mutex> lock, State& state) : lock_(std::move(lock)), state_(&state) {}
    std::unique_lock<std::mutex> lock_;
    State* state_;
    friend class DocumentTrust;
  };
  Result<Locked, TrustFailure> current() const;

  const DocumentKeyScope& scope() const { return scope_; }
  const DocumentCard& local_card() const { return local_card_; }
  const DocumentClock& clock() const { return *clock_; }

 private:
  DocumentTrust(const DocumentTrust&) = default;
  DocumentTrust(std::shared_ptr<ProtectedStore> store, const DocumentKeyScope& scope, const DocumentCard& local_card,
                std::shared_ptr<const DocumentClock> clock, State state);

  Result<PendingDocumentApproval, TrustFailure> pending(State& state, Action action, std::uint64_t now) const;
  Result<Ledger, TrustFailure> applied(const Ledger& ledger, const Action& action, const std::set<Uuid>& members,
                                       std::uint64_t now) const;
  Result<Ok, TrustFailure> store_changed(State& state, const Ledger& next, std::uint64_t bound_ms,
                                         DocumentClock::instant start, DocumentClock::instant approval_deadline,
                                         std::uint64_t now, const WriteGuard& guard);

  DocumentCard local_card_;
  std::shared_ptr<ProtectedStore> store_;
  std::shared_ptr<SharedState> state_;
  std::shared_ptr<std::atomic<bool>> failed_;
  std::shared_ptr<const DocumentClock> clock_;
  DocumentKeyScope scope_;
};

}  // namespace velmar::document_crypto
