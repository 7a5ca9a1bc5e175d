// The strict decoding of the plan's Project and Group records, shared by the
// command's arguments and the organize journal.
#include <array>

#include "organize/organize_plan.hpp"
#include "project_layout/plan_record_fields.hpp"

namespace velmar::organize {

using project_layout::expect_plan_sequence;
using project_layout::plan_record_values;
using project_layout::plan_text;
using project_layout::PlanField;

// Decodes all or nothing: the first item that fails leaves through VELMAR_TRY, and the records
// gathered so far are dropped with `out`.
Result<std::vector<OrganizeProjectDirectoryInput>, std::string> parse_project_inputs(const Json& value) {
  // The order here fixes the indexes below: v[0] is `projectId`, v[1] is `folderPath`.
  static constexpr std::array<PlanField, 2> kFields{{{"projectId", true}, {"folderPath", true}}};
  VELMAR_TRY_VOID(expect_plan_sequence(value));
  std::vector<OrganizeProjectDirectoryInput> out;
  for (const auto& item : value) {
    VELMAR_TRY(auto v, plan_record_values(item, kFields, "OrganizeProjectDirectoryInput", "`projectId` or `folderPath`"));
    out.push_back({*plan_text(v[0]), *plan_text(v[1])});
  }
  return out;
}

Result<std::vector<OrganizeGroupDirectoryInput>, std::string> parse_group_inputs(const Json& value) {
  // Only `projectId` is flagged false, and only its plan_text result, v[3], is passed on without a
  // dereference. The other four are dereferenced unchecked, so they must stay true.
  static constexpr std::array<PlanField, 5> kFields{{{"groupId", true},
                                                     {"sourcePath", true},
                                                     {"destinationPath", true},
                                                     {"projectId", false},
                                                     {"expectedEntryToken", true}}};
  VELMAR_TRY_VOID(expect_plan_sequence(value));
  std::vector<OrganizeGroupDirectoryInput> out;
  for (const auto& item : value) {
    VELMAR_TRY(auto v, plan_record_values(item, kFields, "OrganizeGroupDirectoryInput",
                                          "one of `groupId`, `sourcePath`, `destinationPath`, `projectId`, "
                                          "`expectedEntryToken`"));
    // Filled by position: v[1] and v[2] are both text, so swapping them would still compile and
    // trade source for destination.
    out.push_back({*plan_text(v[0]), *plan_text(v[1]), *plan_text(v[2]), plan_text(v[3]), *plan_text(v[4])});
  }
  return out;
}

// Writes the same two keys parse_project_inputs reads; rename a key in both places or neither.
Json to_json(const OrganizeProjectDirectoryInput& p) { return {{"projectId", p.project_id}, {"folderPath", p.folder_path}}; }

// A group without a project still gets its `projectId` key, with null as the value, so the object
// has the same five keys whether or not `project_id` is set.
Json to_json(const OrganizeGroupDirectoryInput& g) {
  return {{"groupId", g.group_id},
          {"sourcePath", g.source_path},
          {"destinationPath", g.destination_path},
          {"projectId", g.project_id ? Json(*g.project_id) : Json(nullptr)},
          {"expectedEntryToken", g.expected_entry_token}};
}

}  // namespace velmar::organize
