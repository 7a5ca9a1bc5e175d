#pragma once
// The strict reading every company record shares: an object with exactly the
// listed keys, or an array of the values in the listed order, each value of
// its one type. The messages name the key and the record ("struct
// InviteMember") the way the company-account command reports them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "company/uuid_forms.hpp"
#include "support/result.hpp"
#include "trust/account_directory.hpp"

namespace velmar::company {

// A record's name and its keys, in order.
struct RecordShape {
  std::string_view name;
  std::span<const std::string_view> keys;
};

enum class ValueKind { null, boolean, unsigned_integer, negative_integer, floating_point, string, array, object };
std::string_view kind_name(ValueKind kind);

// One value as the reader needs it: its kind, and its text or number.
struct FieldValue {
  ValueKind kind = ValueKind::null;
  std::string text;
  std::uint64_t number = 0;
};

template <class J>
FieldValue field_value(const J& v) {
  if (v.is_string()) return {ValueKind::string, v.template get_ref<const typename J::string_t&>(), 0};
  if (v.is_number_unsigned()) return {ValueKind::unsigned_integer, {}, v.template get<std::uint64_t>()};
  if (v.is_number_integer()) return {ValueKind::negative_integer, {}, 0};
  if (v.is_number_float()) return {ValueKind::floating_point, {}, 0};
  if (v.is_boolean()) return {ValueKind::boolean, {}, 0};
  if (v.is_array()) return {ValueKind::array, {}, 0};
  if (v.is_object()) return {ValueKind::object, {}, 0};
  return {};
}

// The values of one record, in the order of its shape.
class RecordFields {
 public:
  // From the object form: keys as they came, in the object's order.
  static Result<RecordFields, std::string> from_object(const RecordShape& shape,
                                                       std::vector<std::pair<std::string, FieldValue>> entries);
  // From the array form, of exactly the shape's count.
  static RecordFields from_array(const RecordShape& shape, std::vector<FieldValue> values) {
    return RecordFields(shape, std::move(values));
  }
  static std::string wrong_length(const RecordShape& shape, std::size_t count);
  // Neither form.
  static std::string not_a_record(const RecordShape& shape, ValueKind found);

  Result<std::string, std::string> text(std::size_t index) const;
  // Any common UUID text form.
  Result<Uuid, std::string> uuid(std::size_t index) const;
  Result<trust::MemberRole, std::string> role(std::size_t index) const;
  Result<std::uint64_t, std::string> unsigned64(std::size_t index) const;

 private:
  RecordFields(const RecordShape& shape, std::vector<FieldValue> values) : shape_(shape), values_(std::move(values)) {}
  std::string refusal(std::string_view fault, std::size_t index, std::string_view expected) const;

  RecordShape shape_;
  std::vector<FieldValue> values_;
};

template <class J>
Result<RecordFields, std::string> read_fields(const J& value, const RecordShape& shape) {
  if (value.is_object()) {
    std::vector<std::pair<std::string, FieldValue>> entries;
    for (auto it = value.begin(); it != value.end(); ++it) entries.emplace_back(it.key(), field_value(*it));
    return RecordFields::from_object(shape, std::move(entries));
  }
  if (value.is_array()) {
    if (value.size() != shape.keys.size()) return fail(RecordFields::wrong_length(shape, value.size()));
    std::vector<FieldValue> values;
    for (const auto& element : value) values.push_back(field_value(element));
    return RecordFields::from_array(shape, std::move(values));
  }
  return fail(RecordFields::not_a_record(shape, field_value(value).kind));
}

}  // namespace velmar::company
