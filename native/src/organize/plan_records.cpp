// The strict decoding of the plan's Project and Group records, shared by the
// command's arguments and the organize journal.
#include <array>

#include "organize/organize_plan.hpp"

namespace velmar::organize {

namespace {

struct Field {
  const char* key;
  bool required;
  bool nullable;
};

std::string json_kind(const Json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "boolean `" + v.dump() + "`";
  if (v.is_number()) return "number " + v.dump();
  if (v.is_string()) return "string " + v.dump();
  if (v.is_array()) return "sequence";
  return "map";
}

// The record's values in table order (null for an absent optional one).
template <std::size_t N>
Result<std::array<Json, N>, std::string> record_values(const Json& item, const std::array<Field, N>& fields,
                                                       const std::string& name, const std::string& expected_keys) {
  std::array<Json, N> values{};
  if (item.is_array()) {
    if (item.size() != N)
      return fail("invalid length " + std::to_string(item.size()) + ", expected struct " + name + " with " +
                  std::to_string(N) + " elements");
    for (std::size_t i = 0; i < N; ++i) values[i] = item[i];
  } else if (item.is_object()) {
    for (const auto& [key, _] : item.items()) {
      bool known = false;
      for (const auto& f : fields) known = known || key == f.key;
      if (!known) return fail("unknown field `" + key + "`, expected " + expected_keys);
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (item.contains(fields[i].key)) values[i] = item.at(fields[i].key);
      else if (fields[i].required) return fail("missing field `" + std::string(fields[i].key) + "`");
    }
  } else {
    return fail("invalid type: " + json_kind(item) + ", expected struct " + name);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i].is_string() || (fields[i].nullable && values[i].is_null())) continue;
    return fail("invalid type: " + json_kind(values[i]) + ", expected a string");
  }
  return values;
}

Result<Ok, std::string> expect_sequence(const Json& value) {
  if (!value.is_array()) return fail("invalid type: " + json_kind(value) + ", expected a sequence");
  return Ok{};
}

}  // namespace

Result<std::vector<OrganizeProjectDirectoryInput>, std::string> parse_project_inputs(const Json& value) {
  static constexpr std::array<Field, 2> kFields{{{"projectId", true, false}, {"folderPath", true, false}}};
  VELMAR_TRY_VOID(expect_sequence(value));
  std::vector<OrganizeProjectDirectoryInput> out;
  for (const auto& item : value) {
    VELMAR_TRY(auto v, record_values(item, kFields, "OrganizeProjectDirectoryInput", "`projectId` or `folderPath`"));
    out.push_back({v[0].get<std::string>(), v[1].get<std::string>()});
  }
  return out;
}

Result<std::vector<OrganizeGroupDirectoryInput>, std::string> parse_group_inputs(const Json& value) {
  static constexpr std::array<Field, 5> kFields{{{"groupId", true, false},
                                                 {"sourcePath", true, false},
                                                 {"destinationPath", true, false},
                                                 {"projectId", false, true},
                                                 {"expectedEntryToken", true, false}}};
  VELMAR_TRY_VOID(expect_sequence(value));
  std::vector<OrganizeGroupDirectoryInput> out;
  for (const auto& item : value) {
    VELMAR_TRY(auto v, record_values(item, kFields, "OrganizeGroupDirectoryInput",
                                     "one of `groupId`, `sourcePath`, `destinationPath`, `projectId`, "
                                     "`expectedEntryToken`"));
    OrganizeGroupDirectoryInput g{v[0].get<std::string>(), v[1].get<std::string>(), v[2].get<std::string>(),
                                  std::nullopt, v[4].get<std::string>()};
    if (v[3].is_string()) g.project_id = v[3].get<std::string>();
    out.push_back(std::move(g));
  }
  return out;
}

Json to_json(const OrganizeProjectDirectoryInput& p) { return {{"projectId", p.project_id}, {"folderPath", p.folder_path}}; }

Json to_json(const OrganizeGroupDirectoryInput& g) {
  return {{"groupId", g.group_id},
          {"sourcePath", g.source_path},
          {"destinationPath", g.destination_path},
          {"projectId", g.project_id ? Json(*g.project_id) : Json(nullptr)},
          {"expectedEntryToken", g.expected_entry_token}};
}

}  // namespace velmar::organize
