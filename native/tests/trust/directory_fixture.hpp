#pragma once
// Snapshots as the company service writes them, for the directory and
// membership suites: a valid one around a fixed wall-clock time, built as
// JSON so a case can change any key the way a faulty server would.
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/json.hpp"
#include "trust/account_directory.hpp"
#include "trust/uuid_forms.hpp"

namespace velmar::trust::snapshot_fixture {

inline constexpr std::uint64_t kNow = 1'700'000'000'000;
inline constexpr const char* kAccount = "1b4e28ba-2fa1-411d-8c5a-1b2c3d4e5f60";

// The n-th member's id: version 4, RFC variant.
inline std::string member_id(unsigned n) {
  char text[37];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", n, n);
  return text;
}

inline Uuid uuid(const std::string& text) { return *parse_uuid_text(text, UrnPrefix::lower_case); }

inline Json member_json(unsigned n, const char* role = "member", const char* state = "active") {
  return Json{{"user", member_id(n)}, {"name", "Member " + std::to_string(n)}, {"role", role}, {"state", state}};
}

// Member 0 owns the account; members 1 to `others` are plain members.
inline Json snapshot_json(unsigned others = 2, std::uint64_t revision = 7) {
  Json members = Json::array({member_json(0, "owner")});
  for (unsigned n = 1; n <= others; ++n) members.push_back(member_json(n));
  return Json{{"version", 1},           {"environment", "production"}, {"account_id", kAccount},
              {"revision", revision},   {"issued_at", kNow - 1'000},  {"expires_at", kNow + 60'000},
              {"members", members}};
}

inline AccountDirectorySnapshot decoded(const Json& json) { return directory::decode(json.dump()).value(); }

}  // namespace velmar::trust::snapshot_fixture
