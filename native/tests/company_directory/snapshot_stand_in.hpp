#pragma once
// The directory snapshots of these tests: written as the service writes
// them, and read back by a stand-in for the chat core's snapshot reader
// that keeps just the rules the verified directory relies on (exact keys,
// version 1, a version 4 account, a window of at most two minutes that
// holds `now`, 1 to 100 members, one active owner).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "company_directory/directory_snapshot.hpp"
#include "support/json.hpp"

namespace velmar::company_directory::test {

class StandInReader final : public DirectoryReader {
 public:
  std::optional<AccountDirectorySnapshot> decode(std::string_view bytes) const override;
  bool validate(const AccountDirectorySnapshot& snapshot, std::uint64_t now) const override;
};

struct MemberText {
  std::string user;
  std::string role = "member";
  std::string state = "active";
  std::string name = "Ada";
};

struct SnapshotText {
  std::string account_id;
  std::vector<MemberText> members;
  std::uint64_t issued_at = 0;
  std::uint64_t expires_at = 0;
  std::uint64_t revision = 3;
  std::string environment = "production";
};

Json snapshot_json(const SnapshotText& snapshot);

}  // namespace velmar::company_directory::test
