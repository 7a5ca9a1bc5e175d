#pragma once
// The directory snapshots of these tests, written as the service writes them.
#include <cstdint>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace velmar::company_directory::test {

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
