#pragma once
// What the verified directory needs of the chat core's account-directory
// snapshot: its record, its bounded reader and its validity check. The
// reader is taken as an interface so the client can be built and tested
// before the chat core's own reader is joined to it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trust/member_role.hpp"
#include "trust/trust_types.hpp"

namespace velmar::company_directory {

enum class MemberState : std::uint8_t { active, invited, removed };

struct AccountMember {
  trust::Uuid user{};
  std::string name;
  trust::MemberRole role = trust::MemberRole::member;
  MemberState state = MemberState::active;
};

struct AccountDirectorySnapshot {
  std::uint8_t version = 0;
  trust::Environment environment = trust::Environment::production;
  trust::Uuid account_id{};
  std::uint64_t revision = 0;
  std::uint64_t issued_at = 0;   // Unix milliseconds
  std::uint64_t expires_at = 0;  // Unix milliseconds
  std::vector<AccountMember> members;
};

// The longest snapshot text read.
inline constexpr std::size_t kMaxSnapshotBytes = 65'536;

class DirectoryReader {
 public:
  virtual ~DirectoryReader() = default;
  // Refuses a text past kMaxSnapshotBytes or of the wrong shape.
  virtual std::optional<AccountDirectorySnapshot> decode(std::string_view bytes) const = 0;
  // The snapshot's own rules at `now` (Unix milliseconds): header, window,
  // member count and names, one active owner.
  virtual bool validate(const AccountDirectorySnapshot& snapshot, std::uint64_t now) const = 0;
};

}  // namespace velmar::company_directory
