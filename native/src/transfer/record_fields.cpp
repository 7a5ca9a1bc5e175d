#include "transfer/record_fields.hpp"

#include "project_layout/strict_json.hpp"

#include <vector>

namespace velmar::transfer {

namespace {

std::string one_of(std::span<const char* const> names) {
  std::string out;
  if (names.size() >= 3) out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += names.size() == 2 ? " or " : ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

std::string unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer: return "integer `" + value.dump() + "`";
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "a sequence";
    default: return "a map";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + unexpected(value) + ", expected " + std::string(expected);
}

}  // namespace

std::string duplicate_key_marker(std::string_view key) { return project_layout::repeated_key_marker(key); }

Result<Json, std::string> parse_keeping_duplicates(std::string_view bytes) {
  return project_layout::parse_strict_json(bytes, project_layout::RepeatedKeys::KeepMarked);
}

Result<RecordFields, std::string> RecordFields::of(const Json& value, const RecordShape& shape, Positional positional) {
  std::vector<const Json*> values(shape.keys.size(), nullptr);
  const std::string description =
      "struct " + std::string(shape.name) + " with " + std::to_string(shape.keys.size()) + " elements";
  if (value.is_array()) {
    if (value.size() > shape.keys.size() || (positional == Positional::Exact && value.size() < shape.keys.size()))
      return fail("invalid length " + std::to_string(value.size()) + ", expected " + description);
    for (std::size_t i = 0; i < value.size(); ++i) values[i] = &value[i];
    return RecordFields(shape, std::move(values), value.size());
  }
  if (!value.is_object()) return fail(invalid_type(value, description));
  for (auto it = value.begin(); it != value.end(); ++it) {
    std::string_view key = it.key();
    bool repeated = false;
    const std::string marker = project_layout::repeated_key_marker("");
    while (key.starts_with(marker)) {
      key.remove_prefix(marker.size());
      repeated = true;
    }
    std::size_t index = 0;
    while (index < shape.keys.size() && key != shape.keys[index]) ++index;
    if (index == shape.keys.size()) {
      if (shape.strict) return fail("unknown field `" + std::string(key) + "`, expected " + one_of(shape.keys));
      continue;
    }
    if (repeated || values[index]) return fail("duplicate field `" + std::string(key) + "`");
    values[index] = &it.value();
  }
  return RecordFields(shape, std::move(values), std::nullopt);
}

Result<const Json*, std::string> RecordFields::required(std::size_t index) const {
  if (!values_[index] && positional_count_)
    return fail("invalid length " + std::to_string(*positional_count_) + ", expected struct " + shape_.name + " with " +
                std::to_string(shape_.keys.size()) + " elements");
  if (!values_[index]) return fail("missing field `" + std::string(shape_.keys[index]) + "`");
  return values_[index];
}

Result<std::string, std::string> json_text(const Json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<std::string, std::string> RecordFields::text(std::size_t index) const {
  VELMAR_TRY(const Json* value, required(index));
  return json_text(*value);
}

Result<std::optional<std::string>, std::string> RecordFields::optional_text(std::size_t index) const {
  if (!values_[index] || values_[index]->is_null()) return std::optional<std::string>();
  VELMAR_TRY(std::string text, json_text(*values_[index]));
  return std::optional<std::string>(std::move(text));
}

namespace {

Result<std::uint64_t, std::string> json_unsigned(const Json& value, std::uint64_t max) {
  const char* width = max == 0xFFFFFFFFull ? "u32" : "u64";
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v <= max) return v;
    return fail("invalid value: integer `" + value.dump() + "`, expected " + width);
  }
  if (value.is_number_integer()) return fail("invalid value: integer `" + value.dump() + "`, expected " + width);
  return fail(invalid_type(value, width));
}

}  // namespace

Result<std::uint64_t, std::string> RecordFields::unsigned_int(std::size_t index, std::uint64_t max) const {
  VELMAR_TRY(const Json* value, required(index));
  return json_unsigned(*value, max);
}

Result<std::optional<std::uint64_t>, std::string> RecordFields::optional_unsigned(std::size_t index,
                                                                                  std::uint64_t max) const {
  if (!values_[index] || values_[index]->is_null()) return std::optional<std::uint64_t>();
  VELMAR_TRY(std::uint64_t v, json_unsigned(*values_[index], max));
  return std::optional<std::uint64_t>(v);
}

Result<std::size_t, std::string> json_variant(const Json& value, std::span<const char* const> variants) {
  const Json* name = &value;
  // {"file": null} names the variant too.
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    const std::string& key = value.begin().key();
    for (std::size_t i = 0; i < variants.size(); ++i)
      if (key == variants[i]) return i;
    return fail("unknown variant `" + key + "`, expected " + one_of(variants));
  }
  if (!name->is_string()) return fail(invalid_type(value, "variant identifier"));
  const std::string& text = name->get_ref<const std::string&>();
  for (std::size_t i = 0; i < variants.size(); ++i)
    if (text == variants[i]) return i;
  return fail("unknown variant `" + text + "`, expected " + one_of(variants));
}

Result<std::size_t, std::string> RecordFields::variant(std::size_t index, std::span<const char* const> variants) const {
  VELMAR_TRY(const Json* value, required(index));
  return json_variant(*value, variants);
}

Result<Ok, std::string> RecordFields::require_array(std::size_t index) const {
  VELMAR_TRY(const Json* value, required(index));
  if (!value->is_array()) return fail(invalid_type(*value, "a sequence"));
  return Ok{};
}

}  // namespace velmar::transfer
