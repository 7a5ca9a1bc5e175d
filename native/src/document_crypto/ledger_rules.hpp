#pragma once
// The rules every change of a document trust ledger is judged by: how long
// an approval may last, which company members may be named, when the local
// device counts as approved, and when a card may join or replace another.
#include <cstdint>
#include <set>
#include <span>
#include <string_view>

#include "document_crypto/trust_ledger.hpp"

namespace velmar::document_crypto {

inline constexpr std::uint64_t kMaxApprovalMs = 2'592'000'000;  // thirty days
inline constexpr std::size_t kMaxMembers = 100;

// Hashed before the cards whose comparison code two devices show; the same
// tag opens the message of a pairing approval.
inline constexpr std::string_view kPairTag{"Velmar document pair approval v1\0", 33};

// `now` is a real time before `expires_ms`, at most thirty days before it.
Result<Ok, TrustFailure> check_expiry(std::uint64_t now, std::uint64_t expires_ms);

// The company's current members: 1 to 100 version-4 ids in strictly
// ascending order (Invalid), among them `local_user` (NotAllowed).
Result<std::set<Uuid>, TrustFailure> current_users(std::span<const Uuid> members, const Uuid& local_user);

// `candidate` may be approved next to what `ledger` holds: its device only
// as this very card and still active, its key and recipient nobody else's,
// and room for it among the entries.
Result<Ok, TrustFailure> check_pair(const Ledger& ledger, const DocumentCard& candidate);

// `new_card` may take the place of the approved `old_card` of another
// device of the same member.
Result<Ok, TrustFailure> check_replacement(const DocumentKeyScope& scope, const DocumentCard& local_card,
                                           const Ledger& ledger, const DocumentCard& old_card,
                                           const DocumentCard& new_card, const std::set<Uuid>& members,
                                           std::uint64_t now);

// The code two devices compare: the same whichever of them computes it.
Digest pair_comparison(const DocumentKeyScope& scope, const DocumentCard& a, const DocumentCard& b);

inline PinKey key_of(const DocumentCard& card) { return {card.keys.user_id, card.keys.device_id}; }

}  // namespace velmar::document_crypto
