#pragma once
// The account directory snapshot: the service's short-lived list of who
// belongs to one company account, with roles and states. It carries no
// signature; it rests on the service and its TLS alone. Decoding is bounded
// and exact; validation checks the header, the window and every member.
// Both are pure: the caller passes the wall-clock time.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "trust/trust_types.hpp"

namespace velmar::trust {

enum class MemberRole : std::uint8_t { owner = 0, admin = 1, member = 2 };
enum class MemberState : std::uint8_t { active = 0, invited = 1, removed = 2 };

// Writers and readers of the enumerated values: only the exact lower-case
// texts; anything else is no value.
std::string_view environment_text(Environment environment);
std::optional<Environment> environment_from_text(std::string_view text);
std::string_view role_text(MemberRole role);
std::optional<MemberRole> role_from_text(std::string_view text);
std::string_view state_text(MemberState state);
std::optional<MemberState> state_from_text(std::string_view text);

struct AccountMember {
  Uuid user{};
  std::string name;  // exactly as received
  MemberRole role = MemberRole::member;
  MemberState state = MemberState::active;

  bool operator==(const AccountMember&) const = default;
};

struct AccountDirectorySnapshot {
  std::uint8_t version = 0;
  Environment environment = Environment::production;
  Uuid account_id{};
  std::uint64_t revision = 0;
  std::uint64_t issued_at = 0;   // Unix milliseconds
  std::uint64_t expires_at = 0;  // Unix milliseconds
  std::vector<AccountMember> members;  // in the order received
};

// The validated members by user id, ordered by the id's bytes.
using MemberTable = std::map<Uuid, AccountMember>;

// No message of its own: each caller maps it to its own error.
enum class DirectoryError : std::uint8_t { Limit = 0, Stale = 1, Invalid = 2 };

inline constexpr std::size_t kMaxSnapshotBytes = 65'536;
inline constexpr std::uint64_t kMaxSnapshotWindowMs = 120'000;
inline constexpr std::size_t kMaxSnapshotMembers = 100;

namespace directory {

// Limit above 65,536 bytes (nothing parsed); Invalid for any JSON that is
// not exactly the snapshot's form. No value is checked beyond its form.
Result<AccountDirectorySnapshot, DirectoryError> decode(std::string_view bytes);

// The member table, or the first failure: the header and window (Stale),
// the member count (Limit), then each member in order and the one owner
// (Invalid). The environment is the caller's to compare.
Result<MemberTable, DirectoryError> validate(const AccountDirectorySnapshot& snapshot, std::uint64_t now);

}  // namespace directory

}  // namespace velmar::trust
