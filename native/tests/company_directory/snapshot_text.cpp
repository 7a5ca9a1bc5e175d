/*
 * Turns a SnapshotText into the JSON object that tests serialise, keeping the members in their
 * given order and writing version 1 itself, so no test can vary the version through it.
 */
#include "company_directory/snapshot_text.hpp"

namespace velmar::company_directory::test {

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
