#pragma once
// The strict reading of one plan record (a Project, a Group or a document
// write) from the organize command's arguments or its journal: an object
// with exactly the record's keys, or an array of its values in key order,
// every value a string (an optional one may be absent or null). The
// refusals are worded as the page and the journal readers expect them.
#include <array>
#include <optional>
#include <string>

#include "catalogue/json_value_text.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

struct PlanField {
  const char* key;
  bool required;  // an optional one may also be null
};

// The record's values in key order, pointing into `item` (either kind of
// JSON value, never converted); null for an absent optional one. Nothing is
// copied: a document's text may be 64 MiB.
// Faults are named in the order a reader meets them: an unknown key, then
// a value of the wrong type, then a missing key or a wrong length.
template <class J, std::size_t N>
Result<std::array<const J*, N>, std::string> plan_record_values(const J& item, const std::array<PlanField, N>& fields,
                                                                const std::string& name,
                                                                const std::string& expected_keys) {
  std::array<const J*, N> values{};
  const std::string expected_struct = "struct " + name;
  if (item.is_array()) {
    for (std::size_t i = 0; i < N && i < item.size(); ++i) values[i] = &item[i];
  } else if (item.is_object()) {
    for (const auto& [key, _] : item.items()) {
      bool known = false;
      for (const auto& f : fields) known = known || key == f.key;
      if (!known) return fail("unknown field `" + key + "`, expected " + expected_keys);
    }
    for (std::size_t i = 0; i < N; ++i)
      if (item.contains(fields[i].key)) values[i] = &item.at(fields[i].key);
  } else {
    return fail(catalogue::invalid_type_text(item, expected_struct));
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!values[i] || values[i]->is_string() || (!fields[i].required && values[i]->is_null())) continue;
    return fail(catalogue::invalid_type_text(*values[i], "a string"));
  }
  if (item.is_array() && item.size() != N)
    return fail("invalid length " + std::to_string(item.size()) + ", expected " + expected_struct + " with " +
                std::to_string(N) + " elements");
  for (std::size_t i = 0; i < N; ++i)
    if (!values[i] && fields[i].required) return fail("missing field `" + std::string(fields[i].key) + "`");
  return values;
}

// A record's text value; an absent or null optional one is none.
template <class J>
std::optional<std::string> plan_text(const J* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->template get<std::string>();
}

// A list of records must be a JSON array.
template <class J>
Result<Ok, std::string> expect_plan_sequence(const J& value) {
  if (!value.is_array()) return fail(catalogue::invalid_type_text(value, "a sequence"));
  return Ok{};
}

}  // namespace velmar::project_layout
