#pragma once
// What document sharing seals to: the approved, unexpired cards of the
// chosen members and the ledger's recovery recipient, frozen with the
// ledger revision and record they came from and a window in which they may
// be relied on, plus a commitment over exactly that set. Every later use
// re-checks that the ledger is still the one the snapshot was made from.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document_crypto/document_trust.hpp"

namespace velmar::document_crypto {

class TrustedDocumentSnapshot {
 public:
  // Over the selected cards in ledger order, then the recovery recipient.
  Digest commitment() const;
  // Still within its window, its users still members, and the ledger still
  // at the same revision and record.
  Result<Ok, TrustFailure> check(std::uint64_t now, std::span<const Uuid> members) const;

  const std::vector<DocumentPublic>& recipients() const { return recipients_; }
  const std::string& recovery_recipient() const { return recovery_recipient_; }
  const std::vector<Uuid>& users() const { return users_; }
  DocumentClock::instant deadline() const { return deadline_; }
  const Digest& stored() const { return stored_; }
  std::uint64_t revision() const { return revision_; }
  std::uint64_t expires_ms() const { return expires_ms_; }
  std::uint64_t created_ms() const { return created_ms_; }

 private:
  explicit TrustedDocumentSnapshot(DocumentTrust trust) : trust_(std::move(trust)) {}

  DocumentTrust trust_;
  std::vector<DocumentPublic> recipients_;
  std::string recovery_recipient_;
  std::vector<Uuid> users_;
  DocumentClock::instant deadline_{};
  Digest stored_{};
  std::uint64_t revision_ = 0, expires_ms_ = 0, created_ms_ = 0;
  friend class DocumentTrust;
};

}  // namespace velmar::document_crypto
