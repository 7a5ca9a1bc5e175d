/*
 * Reads account snapshots back in two separate steps and also writes them. decode turns bytes into
 * a typed snapshot and gives nothing when the JSON, its keys or its value types are off. It does
 * not judge the values, so a lapsed or ownerless snapshot still decodes. validate then holds the
 * decoded values against the time it is given, and a snapshot counts as good only when both steps
 * pass. snapshot_json goes the other way, from test data to JSON.
 */
#include "company_directory/snapshot_stand_in.hpp"

#include <algorithm>
#include <set>

#include "company/uuid_forms.hpp"
#include "support/strict_json.hpp"

namespace velmar::company_directory::test {
namespace {

// Equal sizes plus every key being in the set means the same set of keys, since a JSON object
// holds each key once. A missing key and an extra one are both refused.
bool exact_keys(const Json& object, std::set<std::string> keys) {
  if (!object.is_object() || object.size() != keys.size()) return false;
  const auto items = object.items();
  return std::all_of(items.begin(), items.end(), [&](const auto& item) { return keys.count(item.key()) == 1; });
}

// The key must be present; both uses in decode come after exact_keys has shown that it is.
std::optional<trust::Uuid> uuid_at(const Json& object, const char* key) {
  if (!object[key].is_string()) return std::nullopt;
  return company::parse_uuid_text(object[key].get<std::string>());
}

}  // namespace

std::optional<AccountDirectorySnapshot> StandInReader::decode(std::string_view bytes) const {
  // The size is checked first, so oversized input is never parsed.
  if (bytes.size() > kMaxSnapshotBytes) return std::nullopt;
  auto parsed = parse_strict_json(bytes);
  if (!parsed) return std::nullopt;
  const Json& j = *parsed;
  if (!exact_keys(j, {"version", "environment", "account_id", "revision", "issued_at", "expires_at", "members"}))
    return std::nullopt;
  AccountDirectorySnapshot out;
  // The bound of 255 is what lets the version be narrowed to eight bits further down without
  // losing anything.
  const auto version = json_unsigned(j["version"], 255);
  const auto revision = json_unsigned(j["revision"], UINT64_MAX);
  const auto issued = json_unsigned(j["issued_at"], UINT64_MAX);
  const auto expires = json_unsigned(j["expires_at"], UINT64_MAX);
  const auto account = uuid_at(j, "account_id");
  if (!version || !revision || !issued || !expires || !account || !j["members"].is_array()) return std::nullopt;
  if (j["environment"] == "production") {
    out.environment = trust::Environment::production;
  } else if (j["environment"] == "staging") {
    out.environment = trust::Environment::staging;
  } else {
    return std::nullopt;
  }
  out.version = static_cast<std::uint8_t>(*version);
  out.account_id = *account;
  out.revision = *revision;
  out.issued_at = *issued;
  out.expires_at = *expires;
  for (const Json& m : j["members"]) {
    if (!exact_keys(m, {"user", "name", "role", "state"}) || !m["name"].is_string() || !m["role"].is_string())
      return std::nullopt;
    AccountMember member;
    const auto user = uuid_at(m, "user");
    const auto role = trust::role_from_text(m["role"].get<std::string>());
    if (!user || !role) return std::nullopt;
    member.user = *user;
    member.role = *role;
    member.name = m["name"].get<std::string>();
    if (m["state"] == "active") {
      member.state = MemberState::active;
    } else if (m["state"] == "invited") {
      member.state = MemberState::invited;
    } else if (m["state"] == "removed") {
      member.state = MemberState::removed;
    } else {
      return std::nullopt;
    }
    out.members.push_back(std::move(member));
  }
  return out;
}

bool StandInReader::validate(const AccountDirectorySnapshot& s, std::uint64_t now) const {
  if (s.version != 1 || !trust::is_uuid_v4(s.account_id) || s.revision == 0) return false;
  // The window is half open: a `now` equal to issued_at passes, one equal to expires_at does not.
  // These two comparisons also prove that expires_at is the larger, so the unsigned subtraction
  // cannot wrap. A length of 120,000 ms passes and 120,001 does not.
  if (s.issued_at > now || now >= s.expires_at || s.expires_at - s.issued_at > 120'000) return false;
  if (s.members.empty() || s.members.size() > 100) return false;
  // An invited or removed owner does not count, and two active owners are refused just as none is.
  const auto owners = std::count_if(s.members.begin(), s.members.end(), [](const AccountMember& m) {
    return m.role == trust::MemberRole::owner && m.state == MemberState::active;
  });
  return owners == 1;
}

Json snapshot_json(const SnapshotText& s) {
  Json members = Json::array();
  for (const auto& m : s.members)
    members.push_back({{"user", m.user}, {"name", m.name}, {"role", m.role}, {"state", m.state}});
  return Json{{"version", 1},
              {"environment", s.environment},
              {"account_id", s.account_id},
              {"revision", s.revision},
              {"issued_at", s.issued_at},
              {"expires_at", s.expires_at},
              {"members", members}};
}

}  // namespace velmar::company_directory::test
